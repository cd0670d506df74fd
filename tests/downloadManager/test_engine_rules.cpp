// The engine's pure rules: decoding, names, chunk plans, header reading, response checks.
#include "downloadManager/ChunkPlan.h"
#include "downloadManager/ChunkResponsePolicy.h"
#include "downloadManager/FileNameRules.h"
#include "downloadManager/PercentDecoding.h"
#include "downloadManager/ProbeInfo.h"
#include "downloadManager/RetryBackoff.h"
#include "downloadManager/SavedDownloadRecord.h"
#include "downloadManager/SlowPartWatch.h"
#include "downloadManager/SplitChoice.h"
#include "downloadManager/UrlDisplay.h"
#include "downloadManager/events/ChunkProgressEvent.h"
#include "downloadManager/validateFileFormat.h"
#include "platform/LogMasking.h"
#include "platform/UrlEncoding.h"
#include "platform/VarnError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>

#include <limits>

// What entry i of an older record of entries `length` bytes long holds.
using HeldCounts = std::function<quint64(int i, quint64 length)>;
// QTest passes column values through the meta-type system, so a std::function needs this
// declaration before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(HeldCounts)
using SplitParts = QList<varn::SplitChoice::Part>;
// Declared for the same reason: the split table has whole lists of parts as one column.
Q_DECLARE_METATYPE(SplitParts)

using namespace varn;
using platform::HttpHeaders;
using platform::HttpResponse;

// QTest runs the private slots in declaration order. A slot whose name ends in _data fills the
// table for the slot of the same name without that ending, which then runs once per row, so the
// two names must stay paired. QFETCH finds a column by its name and type, and both must match the
// addColumn call exactly or the test aborts. No fixture state is shared between the slots, so a
// test can be added or moved freely.
class TestEngineRules : public QObject {
    Q_OBJECT
private slots:
    void percentDecoding_data();
    void percentDecoding();
    void transportKeepsTheUrlAsGiven_data();
    void transportKeepsTheUrlAsGiven();
    void transportOfDecodedRecordsIsUnchanged_data();
    void transportOfDecodedRecordsIsUnchanged();
    void nameFromFinalUrl_data();
    void nameFromFinalUrl();
    void sanitizedNames_data();
    void sanitizedNames();
    void numberedNames();
    void contentDisposition_data();
    void contentDisposition();
    void chunkPlan_data();
    void chunkPlan();
    void plansNeverHoldEmptyRanges();
    void chunkCountsOfHugeSizesDoNotWrap();
    void probeSize_data();
    void probeSize();
    void impossibleSizesAreNamed_data();
    void impossibleSizesAreNamed();
    void regroupKeepsEveryHeldCountsByte_data();
    void regroupKeepsEveryHeldCountsByte();
    void resumableFormats_data();
    void resumableFormats();
    void chunkResponses_data();
    void chunkResponses();
    void retryBackoff();
    void savedRecordRoundTripsThroughJson();
    void splitChoice_data();
    void splitChoice();
    void slowPartsAreReplacedWithinTheLimit();
    void damagedRecordsAreRefused_data();
    void damagedRecordsAreRefused();
    void progressEventClone();
    void secretsAreMasked_data();
    void secretsAreMasked();
    void headerSecretsAreMasked();
    void urlsAreShownSafely_data();
    void urlsAreShownSafely();
};

void TestEngineRules::percentDecoding_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("blank") << "My%20File.zip"
                           << "My File.zip";
    // A plus is a blank only in form data. In a file name it is a plain character, so "a+b" must
    // come through untouched.
    QTest::newRow("plus stays") << "a+b"
                                << "a+b";
    // E9 opens a three-byte UTF-8 sequence and nothing follows it, so the run is not UTF-8 and the
    // byte is taken as the character U+00E9.
    QTest::newRow("latin1 code") << "%e9" << QString(QChar(0xE9));
    QTest::newRow("utf8 run") << "%D1%84%D0%B0%D0%B9%D0%BB.bin" << QString::fromUtf8("файл.bin");
    // C3 BC is valid UTF-8 for U+00FC, a character that would also fit in one byte. Reading byte
    // by byte because the result is below 256 would give two characters here instead of one.
    QTest::newRow("utf8 below 256") << "M%C3%BCller" << QString::fromUtf8("Müller");
    // Four bytes give U+1F600, which a QString holds as two UTF-16 units, so the decoder has to
    // produce a surrogate pair.
    QTest::newRow("utf8 outside the BMP") << "%F0%9F%98%80" << QString::fromUtf8("😀");
    QTest::newRow("ascii run") << "%41%42%2F"
                               << "AB/";
    // Not UTF-8: one character per byte, for the whole run.
    QTest::newRow("run with a stray byte") << "%D1%84%FF" << QString::fromLatin1("\xD1\x84\xFF");
    // The plain "x" ends the first run, so D1 and 84 are judged apart. Neither is UTF-8 alone,
    // although side by side they would be one Cyrillic letter.
    QTest::newRow("sequence cut by a character") << "%D1x%84" << QString::fromLatin1("\xD1x\x84");
    // C0 AF carries the bits of 2F, a slash, in two bytes where one is enough. UTF-8 forbids such
    // long forms, so the run falls back to one character per byte and no slash appears.
    QTest::newRow("overlong slash") << "%C0%AF" << QString::fromLatin1("\xC0\xAF");
    // ED A0 80 works out to U+D800, half of a surrogate pair, which UTF-8 may not encode.
    QTest::newRow("surrogate") << "%ED%A0%80" << QString::fromLatin1("\xED\xA0\x80");
    // F4 90 80 80 works out to U+110000, one past the last code point.
    QTest::newRow("past U+10FFFF") << "%F4%90%80%80" << QString::fromLatin1("\xF4\x90\x80\x80");
    QTest::newRow("u escape") << "%u20AC" << QString(QChar(0x20AC));
    // Joined, D1 84 would be U+0444, the very letter the escape between them names. The escape
    // splits them into two runs, so each byte stands for itself.
    QTest::newRow("u escape ends a run")
        << "%D1%u0444%84" << QString::fromLatin1("\xD1") + QChar(0x0444) + QChar(0x84);
    QTest::newRow("bad hex stays") << "100%zz"
                                   << "100%zz";
    QTest::newRow("trailing percent") << "a%"
                                      << "a%";
    // The u form needs four hex digits. With two, the text is copied as it stands.
    QTest::newRow("short u") << "%u12"
                             << "%u12";
    // Decoding is a single pass: %25 gives "%", and the "41" after it is not looked at again. A
    // second pass would turn the result into "A".
    QTest::newRow("percent of percent") << "%2541"
                                        << "%41";
}

void TestEngineRules::percentDecoding() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(percentDecode(in), out);
}

// Each row pairs a URL as entered with the bytes that go out. Valid escapes pass through
// unchanged, while characters that cannot stand in a request are escaped as UTF-8.
void TestEngineRules::transportKeepsTheUrlAsGiven_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("blank escaped")
        << "http://h/My%20File.zip" << QByteArray("http://h/My%20File.zip");
    QTest::newRow("raw blank") << "http://h/My File.zip" << QByteArray("http://h/My%20File.zip");
    QTest::newRow("utf8 escapes") << "http://h/%D1%84%D0%B0" << QByteArray("http://h/%D1%84%D0%B0");
    QTest::newRow("raw utf8") << QString::fromUtf8("http://h/фа")
                              << QByteArray("http://h/%D1%84%D0%B0");
    QTest::newRow("raw outside the BMP")
        << QString::fromUtf8("http://h/😀") << QByteArray("http://h/%F0%9F%98%80");
    // The escapes are copied, not decoded and built again, so the case of their digits survives.
    // The table for decoded records has the opposite result for the same URL.
    QTest::newRow("lower-case hex kept") << "http://h/%d1%84" << QByteArray("http://h/%d1%84");
    QTest::newRow("single-byte escape kept")
        << "http://h/%E9t%E9" << QByteArray("http://h/%E9t%E9");
    // "%u2" is no two-digit escape, yet the whole u form is kept, unlike "%zz" below, whose
    // percent sign is escaped.
    QTest::newRow("u escape kept") << "http://h/%u20AC" << QByteArray("http://h/%u20AC");
    // The characters after the percent are ".b", not hex digits, so the sign is literal and
    // becomes %25. Otherwise the receiver would meet a broken escape.
    QTest::newRow("lone percent") << "http://h/100%.bin" << QByteArray("http://h/100%25.bin");
    QTest::newRow("bad hex") << "http://h/a%zz" << QByteArray("http://h/a%25zz");
    QTest::newRow("trailing percent") << "http://h/a%" << QByteArray("http://h/a%25");
    QTest::newRow("query kept") << "http://h/a?x=1&y=2#f" << QByteArray("http://h/a?x=1&y=2#f");
    // Signed and tokenised links: an escaped delimiter is not the delimiter.
    QTest::newRow("signed query")
        << "http://h/f.bin?sig=ab%2Bcd%3D%26x%3D1&cred=AK%2F2024%2Fs3"
        << QByteArray("http://h/f.bin?sig=ab%2Bcd%3D%26x%3D1&cred=AK%2F2024%2Fs3");
    // Decoding %2F, %3F or %23 here would move the borders of the path, query and fragment and so
    // ask for another resource. %26 in the query would likewise split one value in two.
    QTest::newRow("escaped delimiters in the path")
        << "http://h/a%2Fb%3Fc%23d.bin?k=1%262" << QByteArray("http://h/a%2Fb%3Fc%23d.bin?k=1%262");
    // Decoded, the password would add a second "@", and the end of the user part could no longer
    // be told from the password itself.
    QTest::newRow("escaped @ in a password")
        << "http://alice:p%40ss@h/f" << QByteArray("http://alice:p%40ss@h/f");
    QTest::newRow("control escapes kept")
        << "http://h/a%0Ab%00c" << QByteArray("http://h/a%0Ab%00c");
    QTest::newRow("raw control") << QString("http://h/a\nb") << QByteArray("http://h/a%0Ab");
    // No UTF-8 exists for it: escaped as the replacement character, never written as a "?".
    QTest::newRow("unpaired surrogate")
        << QStringLiteral("http://h/a") + QChar(0xD800) + QStringLiteral("b")
        << QByteArray("http://h/a%EF%BF%BDb");
}

// Checks the encoding, then that trimming outer blanks and tabs with normalizedUrl gives the same
// text, then that encoding the result again is a no-op.
void TestEngineRules::transportKeepsTheUrlAsGiven() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);
    QCOMPARE(platform::encodeForTransport(typed), sent);
    // The form records keep is the same, and taking it again changes nothing.
    QCOMPARE(platform::normalizedUrl(QStringLiteral("  ") + typed + QStringLiteral("\t")),
             QString::fromLatin1(sent));
    // Running the output through once more must not turn "%25" into "%2525". A stored URL is
    // encoded again for each request, so without this rule it would drift from its first form.
    QCOMPARE(platform::encodeForTransport(QString::fromLatin1(sent)), sent);
}

// Records of older builds hold the URL decoded: each is requested as those builds requested it.
void TestEngineRules::transportOfDecodedRecordsIsUnchanged_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("blank") << "http://h/My%20File.zip" << QByteArray("http://h/My%20File.zip");
    QTest::newRow("utf8") << "http://h/%D1%84%D0%B0%D0%B9%D0%BB.bin"
                          << QByteArray("http://h/%D1%84%D0%B0%D0%B9%D0%BB.bin");
    QTest::newRow("utf8 below 256") << "http://h/M%C3%BCller" << QByteArray("http://h/M%C3%BCller");
    QTest::newRow("utf8 outside the BMP")
        << "http://h/%F0%9F%98%80" << QByteArray("http://h/%F0%9F%98%80");
    // Decoding loses the case of the hex digits, and encoding writes them upper-case: %d1%84
    // becomes one letter and then %D1%84.
    QTest::newRow("lower-case hex") << "http://h/%d1%84" << QByteArray("http://h/%D1%84");
    // The byte E9 decodes to U+00E9, which is then written as UTF-8, C3 A9. The bytes differ from
    // those first given, and the row pins exactly that.
    QTest::newRow("single-byte name") << "http://h/%E9t%E9" << QByteArray("http://h/%C3%A9t%C3%A9");
    // %25 decodes to a bare percent at the end of the text. No digits follow it, so encoding
    // restores %25.
    QTest::newRow("literal percent") << "http://h/100%25" << QByteArray("http://h/100%25");
    // The u escape becomes the character U+20AC first, so it goes out as its three UTF-8 bytes and
    // not as %u20AC.
    QTest::newRow("u escape as utf8") << "http://h/%u20AC" << QByteArray("http://h/%E2%82%AC");
    QTest::newRow("query kept") << "http://h/a?x=1&y=2#f" << QByteArray("http://h/a?x=1&y=2#f");
}

// The decoding step here plays the part of the older record: the column holds the escaped URL, and
// its decoded form is what gets encoded.
void TestEngineRules::transportOfDecodedRecordsIsUnchanged() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);
    QCOMPARE(platform::encodeForTransport(percentDecode(typed)), sent);
}

void TestEngineRules::nameFromFinalUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    // A title given after "&" wins over the path segment "watch", and the part of the mime value
    // after its slash becomes the extension.
    QTest::newRow("title and mime") << "http://h/watch?id=1&title=Clip&mime=video/mp4"
                                    << "Clip.mp4";
    // A title is found only behind an "&". Directly behind the "?" it is not seen, so the name
    // comes from the path.
    QTest::newRow("title right after ?") << "http://h/get?title=Clip&id=7"
                                         << "get";
    // The last "/" of the whole text lies inside "video/mp4". The query has to be set aside before
    // the path is split, or the name would be "mp4".
    QTest::newRow("slash in the query") << "http://h/get?title=Clip&mime=video/mp4"
                                        << "get";
    QTest::newRow("decoded segment") << "http://h/files/My%20File.zip"
                                     << "My File.zip";
    QTest::newRow("utf8 segment") << "http://h/%D1%84%D0%B0%D0%B9%D0%BB.bin"
                                  << QString::fromUtf8("файл.bin");
    // The extension is what stands between the first and second slash of the mime value, so
    // "a/b/c" gives "b".
    QTest::newRow("mime up to second slash") << "http://h/w?a=1&title=T&mime=a/b/c"
                                             << "T.b";
    QTest::newRow("title without mime") << "http://h/w?a=1&title=Clip"
                                        << "Clip";
    QTest::newRow("mime without slash") << "http://h/w?a=1&title=Clip&mime=mp4"
                                        << "Clip";
    // An empty title still counts as a title, so only the extension is left. The sanitizing step
    // later drops the leading dot.
    QTest::newRow("empty title") << "http://h/w?a=1&title=&mime=video/mp4"
                                 << ".mp4";
    QTest::newRow("later title wins") << "http://h/w?a=1&title=A&title=B"
                                      << "B";
    // Path segments are percent-decoded, but a title is taken as written.
    QTest::newRow("title not decoded") << "http://h/w?a=1&title=A%20B"
                                       << "A%20B";
    QTest::newRow("value to second =") << "http://h/w?a=1&title=A=B"
                                       << "A";
    // No segment follows the last slash, so the result is empty. sanitize turns an empty name into
    // "download".
    QTest::newRow("trailing slash") << "http://h/dir/"
                                    << "";
    QTest::newRow("no path") << "http://h"
                             << "";
    // The only single slash is in the query. With no path there is no name, even though the query
    // would offer "b".
    QTest::newRow("no path, a query") << "http://h?x=a/b"
                                      << "";
    // The query and the fragment hold tokens, and "?" is refused by FAT storage.
    QTest::newRow("query left out") << "http://h/one.bin?sig=SECRET"
                                    << "one.bin";
    QTest::newRow("fragment left out") << "http://h/one.bin#frag"
                                       << "one.bin";
    QTest::newRow("query and fragment") << "http://h/one.bin?sig=SECRET#frag"
                                        << "one.bin";
    QTest::newRow("slash in the fragment") << "http://h/one.bin#a/b"
                                           << "one.bin";
    // "&title=T" looks like a parameter but stands behind "#", so it belongs to the fragment and
    // does not count.
    QTest::newRow("title in the fragment") << "http://h/one.bin#x&title=T"
                                           << "one.bin";
    QTest::newRow("trailing slash, a query") << "http://h/dir/?x=1"
                                             << "";
    QTest::newRow("signed query") << "http://h/f.bin?sig=ab%2Bcd%3D%26x%3D1&cred=AK%2F2024%2Fs3"
                                  << "f.bin";
    // The segment is cut out first and decoded afterwards. In the other order the decoded "/" and
    // "?" would act as borders. The result can therefore hold separators and must pass through
    // sanitize before it names a file.
    QTest::newRow("escaped delimiters decoded") << "http://h/a%2Fb%3Fc%23d.bin?k=1%262"
                                                << "a/b?c#d.bin";
}

void TestEngineRules::nameFromFinalUrl() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(FileNameRules::fromFinalUrl(url), name);
}

// Rows for the rules that make a served name fit for storage: separators and control characters
// are removed, dots and blanks at both ends are stripped, and an empty remainder becomes
// "download".
void TestEngineRules::sanitizedNames_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("plain") << "a.zip"
                           << "a.zip";
    QTest::newRow("empty") << ""
                           << "download";
    QTest::newRow("dot") << "."
                         << "download";
    QTest::newRow("dotdot") << ".."
                            << "download";
    // Removing the slashes leaves "....etcpasswd", and stripping the leading dots leaves
    // "etcpasswd", a plain name with no directory in it.
    QTest::newRow("traversal") << "../../etc/passwd"
                               << "etcpasswd";
    QTest::newRow("backslash") << "..\\x.exe"
                               << "x.exe";
    // Besides the codes below 0x20, DEL (7F) and the C1 control U+0085 are removed too.
    QTest::newRow("control chars") << QString("a\nb\tc\x01\x7F\u0085.txt") << "abc.txt";
    QTest::newRow("only separators") << "///"
                                     << "download";
    // A served name never becomes hidden, so never one of our part files.
    QTest::newRow("part file name") << ".varn-evil1.part"
                                    << "varn-evil1.part";
    QTest::newRow("hidden") << ".bashrc"
                            << "bashrc";
    QTest::newRow("dots and blanks around") << " . .name.txt. . "
                                            << "name.txt";
    QTest::newRow("only dots") << "..."
                               << "download";
    QTest::newRow("inner dots kept") << "a..b.tar.gz"
                                     << "a..b.tar.gz";
    // The separator must go before the leading dots are stripped. The other way round, the slash
    // would shield the dot and the result would be a hidden name again.
    QTest::newRow("separator then dot") << "/.varn-x.part"
                                        << "varn-x.part";
    // Shown as what it is: "invoice\u202Egpj.exe" would show as "invoiceexe.jpg".
    QTest::newRow("right-to-left override")
        << QString::fromUtf8("invoice\u202Egpj.exe") << "invoicegpj.exe";
    // Left-to-right and right-to-left marks, embeddings, isolates and the Arabic letter mark are
    // all dropped, not just the override of the row above.
    QTest::newRow("bidi controls")
        << QString::fromUtf8("a\u200Eb\u200Fc\u202Ad\u2066e\u2069f\u061C.txt") << "abcdef.txt";
    QTest::newRow("line separators") << QString::fromUtf8("a\u2028b\u2029c.txt") << "abc.txt";
    // U+200C is invisible as well, but it changes how neighbouring letters join in some scripts,
    // so it belongs to the spelling of a name and stays.
    QTest::newRow("joiners kept") << QString::fromUtf8("\u0645\u200C\u0646.txt")
                                  << QString::fromUtf8("\u0645\u200C\u0646.txt");
    // Each refused character is replaced by one "_", while separators are dropped without a trace.
    QTest::newRow("refused by FAT") << "a\"b*c:d<e>f?g|h.txt"
                                    << "a_b_c_d_e_f_g_h.txt";
    QString longName = QString(300, QChar('x')) + ".tar.gz";
    // The limit is 255 bytes: 252 letters and ".gz" fill it exactly. Only the last extension is
    // kept, so ".tar" is cut off along with the end of the stem.
    QTest::newRow("cut keeps extension") << longName << QString(252, QChar('x')) + ".gz";
}

void TestEngineRules::sanitizedNames() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    const QString got = FileNameRules::sanitize(in);
    QCOMPARE(got, out);
    // The limit counts UTF-8 bytes and not characters, as common file systems do for one name.
    QVERIFY(got.toUtf8().size() <= 255);
}

void TestEngineRules::numberedNames() {
    // Number 0 means the name itself, so a caller can try candidates from 0 upwards in one loop.
    QCOMPARE(FileNameRules::numbered("a.zip", 0), QString("a.zip"));
    QCOMPARE(FileNameRules::numbered("a.zip", 1), QString("a (1).zip"));
    QCOMPARE(FileNameRules::numbered("archive", 2), QString("archive (2)"));
    // A leading dot does not start an extension. Otherwise the number would land in front of it,
    // giving " (1).hidden".
    QCOMPARE(FileNameRules::numbered(".hidden", 1), QString(".hidden (1)"));
    // A name at the limit keeps its number: otherwise every candidate would be the same name.
    const QString full = QString(251, QChar('y')) + ".bin";
    // The name is 251 + 4 = 255 bytes long already. " (3)" needs 4 more, so the stem is cut to 247
    // letters: 247 + 4 + 4 = 255.
    const QString third = FileNameRules::numbered(full, 3);
    QVERIFY(third.endsWith(" (3).bin"));
    QCOMPARE(third.toUtf8().size(), 255);
    // Multi-byte characters are never split.
    const QString wide = QString(200, QChar(0x00E9)) + ".txt";
    // Each letter takes 2 bytes, 404 with the extension. After ".txt" 251 bytes are left, an odd
    // number, so a cut by bytes alone would fall inside a letter; at most 125 of them fit.
    const QString cut = FileNameRules::sanitize(wide);
    QVERIFY(cut.toUtf8().size() <= 255);
    QVERIFY(cut.endsWith(".txt"));
    QCOMPARE(QString::fromUtf8(cut.toUtf8()), cut);
}

void TestEngineRules::contentDisposition_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("name");
    QTest::newRow("quoted") << QByteArray("attachment; filename=\"report.pdf\"") << "report.pdf";
    QTest::newRow("bare") << QByteArray("attachment; filename=report.pdf") << "report.pdf";
    // Without an "=" the whole value comes back as the name, not an empty string.
    QTest::newRow("no equals") << QByteArray("attachment") << "attachment";
}

void TestEngineRules::contentDisposition() {
    QFETCH(QByteArray, value);
    QFETCH(QString, name);
    QCOMPARE(FileNameRules::fromContentDisposition(value), name);
}

void TestEngineRules::chunkPlan_data() {
    QTest::addColumn<quint64>("size");
    QTest::addColumn<quint32>("parts");
    QTest::addColumn<quint64>("minChunk");
    QTest::addColumn<int>("count");
    QTest::addColumn<quint64>("lastFrom");
    QTest::addColumn<quint64>("lastTo");
    // 10,000,000 / 4 = 2,500,000 bytes per chunk, below the ceiling of 150,000,000, so the number
    // of parts asked for stands.
    QTest::newRow("10 MB in 4") << 10000000ULL << 4u << 1024ULL << 4 << 7500000ULL << 9999999ULL;
    // Four parts would be 250 MB each, over the ceiling, so the count grows to 1000 / 150 rounded
    // up, 7. The chunk size is rounded up as well, to 142,857,143, and the last chunk starts at 6
    // times that.
    QTest::newRow("1 GB grows to 7")
        << 1000000000ULL << 4u << 1024ULL << 7 << 857142858ULL << 999999999ULL;
    // Only two whole pieces of 1024 bytes fit into 3000, so four parts shrink to two of 1500.
    QTest::newRow("3000 in 4 gives 2") << 3000ULL << 4u << 1024ULL << 2 << 1500ULL << 2999ULL;
    QTest::newRow("500 in 1") << 500ULL << 1u << 1024ULL << 1 << 0ULL << 499ULL;
    QTest::newRow("0 parts is 1") << 5000ULL << 0u << 1024ULL << 1 << 0ULL << 4999ULL;
    // Two chunks of exactly 150,000,000 bytes are allowed: the ceiling itself is still in range.
    QTest::newRow("exactly the cap")
        << 300000000ULL << 2u << 1024ULL << 2 << 150000000ULL << 299999999ULL;
    // With no known length there is one chunk whose end is 2^32 - 1. It stands for an open end and
    // says nothing about the file's size.
    QTest::newRow("no length") << 0ULL << 8u << 1024ULL << 1 << 0ULL << 4294967295ULL;
    // 5000 / 150 rounded up is 34 chunks of 147,058,824 bytes. The last starts at 33 times that
    // and is 16 bytes shorter. The values need 64 bits throughout.
    QTest::newRow("over 4 GiB") << 5000000000ULL << 8u << 1024ULL << 34 << 4852941192ULL
                                << 4999999999ULL;
}

// Whatever the size, the plan holds at most MAX_CHUNK_COUNT chunks (10^13 bytes were 66,667 of
// 150 MB, each an entry of every record and manifest): the chunks grow instead, and nothing
// traps or wraps up to 2^63 - 1.
void TestEngineRules::chunkCountsOfHugeSizesDoNotWrap() {
    QCOMPARE(ChunkPlan::chunkCount(153600000000ULL, 4, 1024), 1024u); // the cap, exactly
    QCOMPARE(ChunkPlan::chunkCount(10000000000000ULL, 4, 1024), ChunkPlan::MAX_CHUNK_COUNT);
    QCOMPARE(ChunkPlan::chunkCount(1ULL << 62, 4, 1024), ChunkPlan::MAX_CHUNK_COUNT);
    QCOMPARE(ChunkPlan::chunkCount(10000000000000ULL, 100000, 1024), ChunkPlan::MAX_CHUNK_COUNT);
    // A count of 0 gives back the whole size instead of dividing by zero, and the largest allowed
    // size must survive any rounding without overflow.
    QCOMPARE(ChunkPlan::chunkSize((1ULL << 63) - 1, 0), (1ULL << 63) - 1);
    // 10^13 / 1024 is exactly 9,765,625,000 bytes per chunk, so the bound on the count wins over
    // the ceiling on the chunk size.
    const QList<ChunkRange> ranges = ChunkPlan::ranges(10000000000000ULL, 1024);
    QCOMPARE(ranges.size(), 1024);
    QCOMPARE(ranges.last().toByte, 10000000000000ULL - 1);
    for (qsizetype i = 1; i < ranges.size(); ++i)
        QCOMPARE(ranges[i].fromByte, ranges[i - 1].toByte + 1);
}

void TestEngineRules::chunkPlan() {
    QFETCH(quint64, size);
    QFETCH(quint32, parts);
    QFETCH(quint64, minChunk);
    QFETCH(int, count);
    QFETCH(quint64, lastFrom);
    QFETCH(quint64, lastTo);
    // The smallest chunk passed on is at least 512 bytes. Each row gives 1024, so the row's own
    // value is the one in force.
    const quint32 n = ChunkPlan::chunkCount(size, parts, qMax<quint64>(512, minChunk));
    const QList<ChunkRange> ranges = ChunkPlan::ranges(size, n);
    QCOMPARE(ranges.size(), count);
    QCOMPARE(ranges.first().fromByte, 0ULL);
    QCOMPARE(ranges.last().fromByte, lastFrom);
    QCOMPARE(ranges.last().toByte, lastTo);
    // Ends are inclusive, so each chunk must start one byte after the one before. A smaller step
    // would overlap, a larger one would leave a hole.
    for (qsizetype i = 1; i < ranges.size(); ++i)
        QCOMPARE(ranges[i].fromByte, ranges[i - 1].toByte + 1);
    // The open chunk of a file without a length is exempt, being 2^32 bytes long on paper. A row
    // of more than 153.6 GB would also break this check, because there the count stops growing and
    // the chunks do.
    for (const ChunkRange& r : ranges)
        QVERIFY(r.toByte - r.fromByte + 1 <= ChunkPlan::MAX_CHUNK_SIZE || size == 0);
}

void TestEngineRules::plansNeverHoldEmptyRanges() {
    // With many parts the ceiling can use the whole file before the last chunk.
    const QList<ChunkRange> ranges = ChunkPlan::ranges(600000, 1000);
    QCOMPARE(ranges.size(), 1000);
    // 599,600 bytes in 1002 chunks round up to 599 each. The first 1001 use 599,599 of them, which
    // leaves one byte for the last chunk: it starts and ends at 599,599.
    const QList<ChunkRange> odd = ChunkPlan::ranges(1001 * 599 + 1, 1002);
    for (const ChunkRange& r : odd)
        QVERIFY(r.fromByte <= r.toByte);
    QCOMPARE(odd.last().toByte, 1001ULL * 599);
}

void TestEngineRules::probeSize_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<HttpHeaders>("headers");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<bool>("known");
    // In a 206 answer Content-Length is the length of the piece sent, 1025 here. The file's size
    // is the number after the slash, and it must win in either order of the headers, as the next
    // row checks.
    QTest::newRow("range then length")
        << 206 << HttpHeaders{{"Content-Range", "bytes 0-1024/5000000"}, {"Content-Length", "1025"}}
        << 5000000ULL << true;
    QTest::newRow("length then range")
        << 206 << HttpHeaders{{"Content-Length", "1025"}, {"Content-Range", "bytes 0-1024/5000000"}}
        << 5000000ULL << true;
    QTest::newRow("200 with length")
        << 200 << HttpHeaders{{"Content-Length", "5000000"}} << 5000000ULL << true;
    QTest::newRow("lower-case names")
        << 206 << HttpHeaders{{"content-range", "bytes 0-1024/77777"}} << 77777ULL << true;
    QTest::newRow("no headers") << 200 << HttpHeaders{} << 0ULL << false;
    // "*" says that the server does not know the total. Falling back to the Content-Length beside
    // it would take the 1025 bytes of the piece for the whole file.
    QTest::newRow("unknown total")
        << 206 << HttpHeaders{{"Content-Range", "bytes 0-1024/*"}, {"Content-Length", "1025"}}
        << 0ULL << false;
    // A length that does not parse is an unknown size (fetched whole), never a size of 0.
    QTest::newRow("length not a number")
        << 200 << HttpHeaders{{"Content-Length", "20000abc"}} << 0ULL << false;
    QTest::newRow("length with a sign")
        << 200 << HttpHeaders{{"Content-Length", "+20000"}} << 0ULL << false;
    // A size of 0 that was stated differs from no size at all: both rows give 0, and only
    // sizeKnown tells them apart.
    QTest::newRow("length of 0") << 200 << HttpHeaders{{"Content-Length", "0"}} << 0ULL << true;
    QTest::newRow("later header wins")
        << 200 << HttpHeaders{{"Content-Length", "10"}, {"Content-Length", "20"}} << 20ULL << true;
    QTest::newRow("over 4 GiB") << 206 << HttpHeaders{{"Content-Range", "bytes 0-1024/5000000000"}}
                                << 5000000000ULL << true;
    // No byte range can be satisfied in an empty file, so a server may answer 416 with a total of
    // 0. That is a known size, while a 416 with any other total, as in the next row, settles
    // nothing.
    QTest::newRow("416 empty file")
        << 416 << HttpHeaders{{"Content-Range", "bytes */0"}} << 0ULL << true;
    QTest::newRow("416 other") << 416 << HttpHeaders{{"Content-Range", "bytes */10"}} << 0ULL
                               << false;
}

void TestEngineRules::probeSize() {
    QFETCH(int, code);
    QFETCH(HttpHeaders, headers);
    QFETCH(quint64, size);
    QFETCH(bool, known);
    const ProbeInfo info = ProbeInfo::fromResponse(HttpResponse{code, "http://h/f", headers});
    QCOMPARE(info.size, size);
    QCOMPARE(info.sizeKnown, known);
}

// A size no file can have is refused with the header named, never read as unknown (which would
// fetch it as a stream of no length) nor as known.
void TestEngineRules::impossibleSizesAreNamed_data() {
    QTest::addColumn<HttpHeaders>("headers");
    QTest::addColumn<bool>("impossible");
    // Builds a header pair with a valid piece length beside the total under test, so a fallback to
    // that length would show up as a known size of 1025.
    const auto range = [](const QByteArray& total) {
        return HttpHeaders{{"Content-Range", "bytes 0-1024/" + total}, {"Content-Length", "1025"}};
    };
    // Parsed with wraparound this would be 5, a believable size. It has to be caught as text or by
    // an overflow check.
    QTest::newRow("total 2^64 + 5") << range("18446744073709551621") << true;
    // 2^63 fits an unsigned 64-bit value but not a signed one, so it is the first size refused.
    // The next row, one less, is the last accepted.
    QTest::newRow("total 2^63") << range("9223372036854775808") << true;
    QTest::newRow("total 2^63 - 1") << range("9223372036854775807") << false;
    QTest::newRow("negative total") << range("-5") << true;
    QTest::newRow("total not a number") << range("abc") << true;
    QTest::newRow("empty total") << range("") << true;
    QTest::newRow("no total at all") << HttpHeaders{{"Content-Range", "bytes 0-1024"}} << true;
    QTest::newRow("unknown total") << range("*") << false;
    // A run of digits that is too large is impossible, whereas "-5" in the row below is no number
    // by the header's own form and counts as unknown.
    QTest::newRow("length past 2^64")
        << HttpHeaders{{"Content-Length", "18446744073709551621"}} << true;
    // As before: a length that is not a number at all is an unknown size.
    QTest::newRow("length not a number") << HttpHeaders{{"Content-Length", "-5"}} << false;
}

void TestEngineRules::impossibleSizesAreNamed() {
    QFETCH(HttpHeaders, headers);
    QFETCH(bool, impossible);
    const ProbeInfo info = ProbeInfo::fromResponse(HttpResponse{206, "http://h/f", headers});
    QCOMPARE(!info.impossibleSize.isEmpty(), impossible);
    if (impossible) {
        QVERIFY(!info.sizeKnown);
        // The message must name the header at fault. The check takes the first header of the row,
        // so a new impossible row has to list the offending one first.
        QVERIFY2(info.impossibleSize.contains(QString::fromLatin1(headers.first().first)),
                 qPrintable(info.impossibleSize));
    }
}

namespace {

// The bytes a list of entries holds, as [from, end) spans joined where they touch.
QList<QPair<quint64, quint64>> heldSpans(const QList<ChunkEntry>& entries) {
    QList<QPair<quint64, quint64>> spans;
    for (const ChunkEntry& e : entries) {
        // Entries holding nothing are left out so that they add no empty spans. What remains
        // depends only on the bytes held, not on where the entries are cut.
        if (e.bytesLength <= 0)
            continue;
        const quint64 end = e.fromByte + static_cast<quint64>(e.bytesLength);
        // Entries 0-9 with 10 bytes and 10-19 with 4 join into [0, 14). Had the first held only 7,
        // the result would be [0, 7) and [10, 14).
        if (!spans.isEmpty() && spans.last().second == e.fromByte)
            spans.last().second = end;
        else
            spans.append({e.fromByte, end});
    }
    return spans;
}

// An older build's record of `size` bytes in chunks of 150 MB; `held(i)` is what entry i holds.
QList<ChunkEntry> olderRecord(quint64 size, const HeldCounts& held) {
    // Calls ranges with its own count, rounded up, and so bypasses the bound that chunkCount
    // applies. That is how 10^13 bytes come to 66,667 entries.
    const quint32 n = static_cast<quint32>((size + 149999999) / 150000000);
    QList<ChunkEntry> entries;
    int i = 0;
    for (const ChunkRange& r : ChunkPlan::ranges(size, n)) {
        const quint64 length = r.toByte - r.fromByte + 1;
        // The count is clipped to the entry's length, so a row's function may return too much for
        // a short last entry. The status below is true exactly when the entry is full.
        const quint64 h = qMin(length, held(i++, length));
        entries.append({h == length, r.fromByte, r.toByte, "/d/.varn-a.part", qint64(h)});
    }
    return entries;
}

} // namespace

void TestEngineRules::regroupKeepsEveryHeldCountsByte_data() {
    QTest::addColumn<quint64>("size");
    QTest::addColumn<HeldCounts>("held");
    QTest::addColumn<bool>("regrouped");
    const quint64 huge = 10000000000000ULL; // 66,667 entries
    QTest::newRow("nothing held") << huge << HeldCounts([](int, quint64) { return 0; }) << true;
    // Entries 0 to 7 hold 1000 to 1007 bytes each, so eight separate spans must survive with gaps
    // between them. An entry stores one count from its start and cannot describe a gap.
    QTest::newRow("eight parts under way")
        << huge << HeldCounts([](int i, quint64) { return i < 8 ? 1000 + i : 0; }) << true;
    // Entries 0 to 299 are full, and 300 to 307 hold 5,000,000 to 40,000,000 bytes. The full ones
    // join with the held start of entry 300 into one long span; the other seven stand apart.
    QTest::newRow("a done start, then parts under way")
        << huge << HeldCounts([](int i, quint64 length) {
               return i < 300 ? length : i < 308 ? quint64(5000000 * (i - 299)) : 0;
           })
        << true;
    QTest::newRow("all held") << huge << HeldCounts([](int, quint64 length) { return length; })
                              << true;
    // 9,000,000,000 bytes make 60 entries, under the bound, so the list must come back exactly as
    // it was.
    QTest::newRow("a record within the bound")
        << 9000000000ULL << HeldCounts([](int i, quint64) { return i * 10; }) << false;
}

// A record of an older build holding tens of thousands of entries loads as at most about
// MAX_CHUNK_COUNT, covering the file without gaps, with every held byte at its place.
void TestEngineRules::regroupKeepsEveryHeldCountsByte() {
    QFETCH(quint64, size);
    QFETCH(HeldCounts, held);
    QFETCH(bool, regrouped);
    const QList<ChunkEntry> before = olderRecord(size, held);
    const QList<ChunkEntry> after = ChunkPlan::regroup(before, size);
    if (!regrouped) {
        QCOMPARE(after, before);
        return;
    }
    QVERIFY2(after.size() <= qsizetype(ChunkPlan::MAX_CHUNK_COUNT),
             qPrintable(QString::number(after.size())));
    // Merging may only swallow entries as long as the held bytes still form one unbroken run from
    // the merged entry's start. Comparing the joined spans shows a byte that was lost, invented or
    // moved.
    QCOMPARE(heldSpans(after), heldSpans(before));
    quint64 next = 0;
    // Walks the new entries with the next byte expected. Each must begin there, hold no more than
    // its length, be marked done exactly when full, and keep the part file's path.
    for (const ChunkEntry& e : after) {
        QCOMPARE(e.fromByte, next);
        QVERIFY(e.toByte >= e.fromByte);
        QVERIFY(quint64(e.bytesLength) <= e.toByte - e.fromByte + 1);
        QCOMPARE(e.downloadStatus, quint64(e.bytesLength) == e.toByte - e.fromByte + 1);
        QCOMPARE(e.bytes, before.first().bytes);
        next = e.toByte + 1;
    }
    // The last entry has to end at the last byte, or the tail of the file would never be fetched.
    QCOMPARE(next, size);
}

void TestEngineRules::resumableFormats_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("resumable");
    QTest::newRow("rar") << "http://h/archive.rar" << false;
    QTest::newRow("RAR") << "http://h/ARCHIVE.RAR" << false;
    // Matching covers the all-lower and all-upper spellings only, so a mixed one counts as
    // resumable.
    QTest::newRow("Rar") << "http://h/archive.Rar" << true;
    QTest::newRow("zip") << "http://h/movie.zip" << true;
    QTest::newRow("no dot") << "http://h/download" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("encoded dot") << "http://h/archive%2Erar" << false;
    // %25 gives "%", which forms %72 with the digits after it, and that is "r". The check
    // therefore decodes more than once, unlike percentDecode, which stops after one pass.
    QTest::newRow("doubly encoded") << "http://h/archive.%2572ar" << false;
}

void TestEngineRules::resumableFormats() {
    QFETCH(QString, url);
    QFETCH(bool, resumable);
    QCOMPARE(validateFileFormat::isValidResumableFileFormat(url), resumable);
}

// "from" is where the chunk begins and "first" is the first byte asked for, so first - from bytes
// are already held. The last three columns are the decision expected: whether to accept, whether
// to empty the chunk first, and how many bytes it may hold.
void TestEngineRules::chunkResponses_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<HttpHeaders>("headers");
    QTest::addColumn<quint64>("from");
    QTest::addColumn<quint64>("first");
    QTest::addColumn<bool>("openEnded");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<qint64>("limit");
    const quint64 end = ChunkPlan::NO_LENGTH_END;
    Q_UNUSED(end);
    QTest::newRow("206 exact") << 206 << HttpHeaders{{"Content-Range", "bytes 100-199/1000"}}
                               << 100ULL << 100ULL << false << true << false << 100LL;
    // 40 bytes are held and 60 are still to come, yet the limit is 100: it counts the whole chunk
    // and not the rest of it.
    QTest::newRow("206 resumed") << 206 << HttpHeaders{{"Content-Range", "bytes 140-199/1000"}}
                                 << 100ULL << 140ULL << false << true << false << 100LL;
    // Byte 140 was asked for. Appending data that begins at 150 would shift the rest of the chunk
    // by ten bytes.
    QTest::newRow("206 wrong start") << 206 << HttpHeaders{{"Content-Range", "bytes 150-199/1000"}}
                                     << 100ULL << 140ULL << false << false << false << -1LL;
    QTest::newRow("206 short end") << 206 << HttpHeaders{{"Content-Range", "bytes 100-150/1000"}}
                                   << 100ULL << 100ULL << false << false << false << -1LL;
    QTest::newRow("206 size changed") << 206 << HttpHeaders{{"Content-Range", "bytes 100-199/2000"}}
                                      << 100ULL << 100ULL << false << false << false << -1LL;
    QTest::newRow("206 no header")
        << 206 << HttpHeaders{} << 100ULL << 100ULL << false << false << false << -1LL;
    // A 200 sends the whole file from byte 0, which still serves a chunk that starts there. The
    // limit of 200 ends it at byte 199, although 1000 bytes are on offer.
    QTest::newRow("200 from zero") << 200 << HttpHeaders{{"Content-Length", "1000"}} << 0ULL << 0ULL
                                   << false << true << false << 200LL;
    // The body starts at byte 0 again, so the 40 bytes held must be dropped first; otherwise they
    // would stand in the chunk twice.
    QTest::newRow("200 resumed zero chunk") << 200 << HttpHeaders{{"Content-Length", "1000"}}
                                            << 0ULL << 40ULL << false << true << true << 200LL;
    // For a chunk starting at 100 the body of a 200 begins at the wrong byte, so it is refused.
    QTest::newRow("200 later chunk") << 200 << HttpHeaders{{"Content-Length", "1000"}} << 100ULL
                                     << 100ULL << false << false << false << -1LL;
    QTest::newRow("200 size changed") << 200 << HttpHeaders{{"Content-Length", "999"}} << 0ULL
                                      << 0ULL << false << false << false << -1LL;
    QTest::newRow("416") << 416 << HttpHeaders{{"Content-Range", "bytes */10"}} << 100ULL << 100ULL
                         << false << false << false << -1LL;
    QTest::newRow("404") << 404 << HttpHeaders{} << 100ULL << 100ULL << false << false << false
                         << -1LL;
    // The probe saw ETag "v1", modified on Monday.
    const QByteArray range = "bytes 100-199/1000";
    QTest::newRow("206 same ETag")
        << 206 << HttpHeaders{{"Content-Range", range}, {"ETag", "\"v1\""}} << 100ULL << 100ULL
        << false << true << false << 100LL;
    // The W/ mark is ignored in the comparison: both forms name "v1".
    QTest::newRow("206 weak form of the same ETag")
        << 206 << HttpHeaders{{"Content-Range", range}, {"ETag", "W/\"v1\""}} << 100ULL << 100ULL
        << false << true << false << 100LL;
    QTest::newRow("206 other ETag")
        << 206 << HttpHeaders{{"Content-Range", range}, {"ETag", "\"v2\""}} << 100ULL << 100ULL
        << false << false << false << -1LL;
    // When both sides have an ETag it alone decides. The date counts only if the answer has no
    // ETag, as the next row shows.
    QTest::newRow("206 same ETag, other date")
        << 206
        << HttpHeaders{{"Content-Range", range}, {"ETag", "\"v1\""}, {"Last-Modified", "Tue"}}
        << 100ULL << 100ULL << false << true << false << 100LL;
    QTest::newRow("206 no ETag, other date")
        << 206 << HttpHeaders{{"Content-Range", range}, {"Last-Modified", "Tue"}} << 100ULL
        << 100ULL << false << false << false << -1LL;
    QTest::newRow("200 other ETag")
        << 200 << HttpHeaders{{"Content-Length", "1000"}, {"ETag", "\"v2\""}} << 0ULL << 0ULL
        << false << false << false << -1LL;
    // With an open end the answer's own range sets the limit: bytes 0 to 150 are 151 bytes.
    QTest::newRow("open-ended, unknown total")
        << 206 << HttpHeaders{{"Content-Range", "bytes 0-150/*"}} << 0ULL << 0ULL << true << true
        << false << 151LL;
    // Taken as "unknown", such a total would let an impossible file through as one of no length.
    QTest::newRow("open-ended, total past 2^64")
        << 206 << HttpHeaders{{"Content-Range", "bytes 0-150/18446744073709551621"}} << 0ULL << 0ULL
        << true << false << false << -1LL;
    QTest::newRow("open-ended, negative total")
        << 206 << HttpHeaders{{"Content-Range", "bytes 0-150/-5"}} << 0ULL << 0ULL << true << false
        << false << -1LL;
}

void TestEngineRules::chunkResponses() {
    QFETCH(int, code);
    QFETCH(HttpHeaders, headers);
    QFETCH(quint64, from);
    QFETCH(quint64, first);
    QFETCH(bool, openEnded);
    QFETCH(bool, accept);
    QFETCH(bool, truncate);
    QFETCH(qint64, limit);
    // The first chunk is 0-199 and later ones are 100 bytes long, which is where the limits of 200
    // and 100 come from. New rows have to fit these ranges.
    const quint64 to = from == 0 ? 199 : from + 99;
    const FileValidator probed{"\"v1\"", "Mon"};
    const ChunkResponsePolicy policy{from, to, first, openEnded ? 0 : 1000ULL, openEnded, probed};
    const HttpResponse response{code, "http://h/f", headers};
    const platform::SinkDecision d = policy.decide(response);
    QCOMPARE(d.accept, accept);
    // truncate and limit mean something only for an accepted answer, so the values that refused
    // rows give for them are not compared.
    if (accept) {
        QCOMPARE(d.truncate, truncate);
        QCOMPARE(d.limit, limit);
    } else {
        QVERIFY(!d.reason.isEmpty());
        // In this table, refused answers that carry an ETag or a date are refused because of it. A
        // new row with a matching ETag but a wrong range would need this condition narrowed.
        if (!FileValidator::of(response).isEmpty())
            QVERIFY2(d.fileChanged && d.reason.contains("changed"), qPrintable(d.reason));
    }
}

// The first failure is retried at once, then the delay goes from 500 up by doubling. After 16000
// it would be 32000, so it stays at 30000. Any progress starts the series over.
void TestEngineRules::retryBackoff() {
    RetryBackoff b;
    QList<int> delays;
    for (int i = 0; i < 10; ++i)
        delays.append(b.failed());
    QCOMPARE(delays, (QList<int>{0, 500, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    b.progressed();
    QCOMPARE(b.failed(), 0);
}

void TestEngineRules::savedRecordRoundTripsThroughJson() {
    SavedDownloadRecord r{"http://h/f.bin", 3, {}, {"\"v1\"", "Mon"}, 8};
    // The last entry ends past 2^32, so a 32-bit step on the way would show. The ends are
    // inclusive, which makes the size one more than the last toByte.
    r.entries = {{true, 0, 9, "/c/a"}, {false, 10, 19, "/c/b"}, {false, 20, 5000000000ULL, "/c/c"}};
    // Goes through JSON text and not just the map, because JSON has a single number type. The
    // integers come back as other variant types and must still be read exactly.
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(r.toVariantMap())).toJson();
    const QVariantMap back = QJsonDocument::fromJson(json).object().toVariantMap();
    QCOMPARE(SavedDownloadRecord::fromVariantMap(back), r);
    QCOMPARE(r.fileSize(), 5000000001ULL);
    // Position keys are walked as numbers: "10" must not come before "2".
    SavedDownloadRecord many{"http://h/f", 12, {}, {}};
    // Twelve entries are needed to get two-digit keys. A QVariantMap sorts its keys as text: 0, 1,
    // 10, 11, 2. In that order the entry 100-109 would follow 10-19 and the ranges would not join
    // up.
    for (quint64 i = 0; i < 12; ++i)
        many.entries.append({false, i * 10, i * 10 + 9, QString("/c/%1").arg(i)});
    QCOMPARE(SavedDownloadRecord::fromVariantMap(many.toVariantMap()), many);
}

// The part expected to end last is split, and it keeps remainder x own rate / (own rate + new
// rate). The new connection takes the rest, which must reach the floor of 1 MiB.
void TestEngineRules::splitChoice_data() {
    QTest::addColumn<SplitParts>("parts");
    QTest::addColumn<double>("newRate"); // < 0: not known
    QTest::addColumn<int>("index");      // -1: no split
    QTest::addColumn<quint64>("keep");
    constexpr quint64 M = 1024 * 1024;
    // One part at a third of the new connection's rate keeps a quarter of its remainder.
    QTest::newRow("slow part gives in proportion")
        << SplitParts{{4 * M, 1e6}, {4 * M, 3e6}} << 3e6 << 0 << M;
    // The larger part needs about 1 second and the smaller about 10, so the smaller is split,
    // evenly because both rates are equal.
    QTest::newRow("the part that ends last, not the largest")
        << SplitParts{{40 * M, 40e6}, {10 * M, 1e6}} << 1e6 << 1 << 5 * M;
    // The median of the three rates is 2e6, the same as the part's own, so 8 MiB are shared 4 and
    // 4.
    QTest::newRow("new connection unknown: the median")
        << SplitParts{{8 * M, 2e6}, {2 * M, 2e6}, {2 * M, 2e6}} << -1.0 << 0 << 4 * M;
    // Equal rates would give each side 0.75 MiB, under the floor.
    QTest::newRow("a share under the floor is not split")
        << SplitParts{{M + M / 2, 1e6}} << 1e6 << -1 << quint64(0);
    // At one byte per second the first part ends last by far, but its half MiB cannot fill the
    // floor. The choice moves on to the second part instead of giving up.
    QTest::newRow("the next part when the latest gives too little")
        << SplitParts{{M / 2, 1.0}, {4 * M, 1e6}} << 1e6 << 1 << 2 * M;
    // Without a rate there is no end time to compare, however much is left. The measured part
    // could give only half a MiB, so nothing is split.
    QTest::newRow("a part not measured yet is not split")
        << SplitParts{{64 * M, std::nullopt}, {M, 1e6}} << 1e6 << -1 << quint64(0);
    // A rate of 0 makes the kept share 0 as well: the new connection takes the full 8 MiB.
    QTest::newRow("a stalled part gives all it has left")
        << SplitParts{{8 * M, 0.0}, {M, 1e6}} << 1e6 << 0 << quint64(0);
}

void TestEngineRules::splitChoice() {
    QFETCH(SplitParts, parts);
    QFETCH(double, newRate);
    QFETCH(int, index);
    QFETCH(quint64, keep);
    // The floor is the same 1 MiB as M in the table; changing one without the other would shift
    // the expected choices.
    const auto split = SplitChoice::choose(
        parts, newRate < 0 ? std::nullopt : std::optional(newRate), 1024 * 1024);
    QCOMPARE(split.has_value(), index >= 0);
    if (!split)
        return;
    QCOMPARE(split->index, qsizetype(index));
    QCOMPARE(split->keep, keep);
}

// Three looks in a row under a quarter of the others' median; a part measured only at times,
// or with too little left, is not replaced; the limit holds over the whole download.
void TestEngineRules::slowPartsAreReplacedWithinTheLimit() {
    constexpr quint64 floor = 1000;
    constexpr quint64 lots = 1000000000;
    // Only the addresses matter: they identify the parts from one look to the next, so that slow
    // looks can be counted per part.
    int a = 0, b = 0, c = 0, d = 0;
    const auto parts = [&](std::optional<double> slowRate, quint64 left) {
        // The others run at 1e6, 1e6 and 2e6, so their median is 1e6 and the threshold 250,000. A
        // rate of 1e5 is below it, 3e5 above. The part under test is at index 3.
        return QList<SlowPartWatch::Part>{
            {&a, 1e6, lots}, {&b, 1e6, lots}, {&c, 2e6, lots}, {&d, slowRate, left}};
    };
    SlowPartWatch watch(2);
    QVERIFY(watch.look(parts(1e5, lots), floor).isEmpty());
    QVERIFY(watch.look(parts(1e5, lots), floor).isEmpty());
    QCOMPARE(watch.look(parts(1e5, lots), floor), QList<qsizetype>{3});
    // Its replacement starts counting anew; a look at a normal rate starts over too.
    QVERIFY(watch.look(parts(1e5, lots), floor).isEmpty());
    QVERIFY(watch.look(parts(3e5, lots), floor).isEmpty());
    QVERIFY(watch.look(parts(1e5, lots), floor).isEmpty());
    QVERIFY(watch.look(parts(std::nullopt, lots), floor).isEmpty());
    QVERIFY(watch.look(parts(1e5, 10), floor).isEmpty());
    QVERIFY(watch.look(parts(1e5, 10), floor).isEmpty());
    QVERIFY(watch.look(parts(1e5, 10), floor).isEmpty()); // too little left
    // The looks with only 10 bytes left did count as slow; the floor just held back the
    // replacement. That is why the first look with enough left reports the part at once.
    QCOMPARE(watch.look(parts(1e5, lots), floor), QList<qsizetype>{3});
    QCOMPARE(watch.replaced(), 2);
    // Two replacements were allowed and both are spent, so ten more slow looks, enough for three
    // more, report nothing.
    for (int i = 0; i < 10; ++i)
        QVERIFY(watch.look(parts(1e5, lots), floor).isEmpty()); // the limit
    // One other part measured is no comparison.
    SlowPartWatch two(8);
    // The part is a million times slower than the other, for five looks, and still stays: with one
    // other rate there is no telling which of the two is unusual.
    for (int i = 0; i < 5; ++i)
        QVERIFY(two.look({{&a, 1e6, lots}, {&d, 1.0, lots}}, floor).isEmpty());
}

void TestEngineRules::damagedRecordsAreRefused_data() {
    QTest::addColumn<QVariantMap>("record");
    const QVariantMap e0{
        {"downloadStatus", true}, {"fromByte", 0}, {"toByte", 9}, {"bytes", "/c/a"}};
    const QVariantMap e1{
        {"downloadStatus", false}, {"fromByte", 10}, {"toByte", 19}, {"bytes", "/c/b"}};
    // The first entry ends at byte 9 and this one starts at 11, so byte 10 belongs to no entry and
    // would be missing from the file unnoticed.
    QVariantMap gap = e1;
    gap["fromByte"] = 11;
    // A QVariant holding the text "true" converts to a true bool, so only a check of the stored
    // type can refuse it.
    QVariantMap textStatus = e0;
    textStatus["downloadStatus"] = "true";
    // maxChunks promises entries "0" and "1", and the second is absent.
    QTest::newRow("missing entry")
        << QVariantMap{{"uri", "http://h/f"}, {"maxChunks", 2}, {"0", e0}};
    QTest::newRow("gap") << QVariantMap{
        {"uri", "http://h/f"}, {"maxChunks", 2}, {"0", e0}, {"1", gap}};
    QTest::newRow("no uri") << QVariantMap{{"maxChunks", 1}, {"0", e0}};
    QTest::newRow("status as text")
        << QVariantMap{{"uri", "http://h/f"}, {"maxChunks", 1}, {"0", textStatus}};
    QTest::newRow("zero chunks") << QVariantMap{{"uri", "http://h/f"}, {"maxChunks", 0}};
}

// Refusal means a VarnError. A partly filled record or another exception type fails the row.
void TestEngineRules::damagedRecordsAreRefused() {
    QFETCH(QVariantMap, record);
    QVERIFY_THROWS_EXCEPTION(VarnError, SavedDownloadRecord::fromVariantMap(record));
}

// The constructor sets just the first five values. The chunk counts and target2 are assigned
// afterwards, so a clone built from the constructor arguments alone would lose them.
void TestEngineRules::progressEventClone() {
    QObject source;
    ChunkProgressEvent e(ChunkProgressEvent::CHUNK_PROGRESS, true, true, 5, 10);
    e.chunkBytesLoaded = 3;
    e.chunkBytesTotal = 4;
    e.target2 = &source;
    const ChunkProgressEvent c = e.clone();
    QCOMPARE(c.type, QString("chunkProgress"));
    QVERIFY(c.bubbles && c.cancelable);
    QCOMPARE(c.bytesLoaded, 5);
    QCOMPARE(c.bytesTotal, 10);
    QCOMPARE(c.chunkBytesLoaded, 3);
    QCOMPARE(c.chunkBytesTotal, 4);
    QCOMPARE(c.target2.data(), &source);
}

void TestEngineRules::secretsAreMasked_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The user part ends at the first "@" here, because the URL parses. Masking up to the last one
    // would hide the host and path as well.
    QTest::newRow("user and password") << "http://bob:pw@h/f?x=@"
                                       << "http://***:***@h/f?x=@";
    // Without a colon there is no password, and a single mask says so.
    QTest::newRow("user only") << "http://bob@h/f"
                               << "http://***@h/f";
    QTest::newRow("@ in the query only") << "http://h/f?mail=a@b"
                                         << "http://h/f?mail=a@b";
    QTest::newRow("@ in the path only") << "https://h/@user/f"
                                        << "https://h/@user/f";
    // The colon here introduces a port and no "@" follows the host, so nothing is masked.
    QTest::newRow("no credentials") << "http://h:8080/f"
                                    << "http://h:8080/f";
    // The user part is what the URL parses as one: escaped delimiters are inside it.
    QTest::newRow("escaped slash") << "http://alice:se%2FcretA@h/f"
                                   << "http://***:***@h/f";
    QTest::newRow("escaped ?") << "http://alice:se%3FcretB@h/f"
                               << "http://***:***@h/f";
    QTest::newRow("escaped #") << "http://alice:se%23cretC@h/f"
                               << "http://***:***@h/f";
    QTest::newRow("escaped @") << "http://alice:p%40ssD@h/f"
                               << "http://***:***@h/f";
    QTest::newRow("no path") << "http://alice:pw@h"
                             << "http://***:***@h";
    // Decoded URLs (older builds' records) do not parse: masked up to their last "@".
    QTest::newRow("decoded slash") << "http://alice:se/cretA@h/f"
                                   << "http://***:***@h/f";
    QTest::newRow("decoded ?") << "http://alice:se?cretB@h/f"
                               << "http://***:***@h/f";
    QTest::newRow("decoded #") << "http://alice:se#cretC@h/f"
                               << "http://***:***@h/f";
    QTest::newRow("decoded @") << "http://alice:p@ssD@h/f"
                               << "http://***:***@h/f";
    // Messages quote URLs among other words, some more than one.
    QTest::newRow("in a message") << "not a valid URL: http://alice:se/cretA@h/f (HTTP 400)"
                                  << "not a valid URL: http://***:***@h/f (HTTP 400)";
    // The search for the last "@" must stop at the end of each URL. Run over the whole text, it
    // would swallow the first host and the words between.
    QTest::newRow("two URLs") << "from http://a:1@h/x to https://b:2@g/y"
                              << "from http://***:***@h/x to https://***:***@g/y";
    QTest::newRow("no URL") << "a: b @ c"
                            << "a: b @ c";
}

void TestEngineRules::secretsAreMasked() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(platform::maskUrlCredentials(text), shown);
}

// Header names are matched whatever their case, and a secret value is replaced whole, scheme word
// included. Other headers pass unchanged.
void TestEngineRules::headerSecretsAreMasked() {
    QCOMPARE(platform::maskHeaderValue("set-cookie", "sid=1"), QByteArray("***"));
    QCOMPARE(platform::maskHeaderValue("Authorization", "Basic x"), QByteArray("***"));
    QCOMPARE(platform::maskHeaderValue("Content-Length", "5"), QByteArray("5"));
}

// A stored URL is decoded for reading only where that is harmless. Escapes that would change its
// structure, are not UTF-8, or stand for control or direction characters stay, and credentials are
// masked.
void TestEngineRules::urlsAreShownSafely_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("blank") << "http://h/My%20File.bin"
                           << "http://h/My File.bin";
    QTest::newRow("utf8") << "http://h/%D1%84%D0%B0.bin" << QString::fromUtf8("http://h/фа.bin");
    // What would read back as another URL stays escaped.
    QTest::newRow("signed query") << "http://h/f.bin?sig=ab%2Bcd%3D%26x%3D1&cred=AK%2F2024%2Fs3"
                                  << "http://h/f.bin?sig=ab%2Bcd%3D%26x%3D1&cred=AK%2F2024%2Fs3";
    // %25 must stay as well: shown as "%", it would form a new escape with the characters behind
    // it when the text is copied back.
    QTest::newRow("escaped delimiters") << "http://h/a%2Fb%3Fc%23d%25e.bin"
                                        << "http://h/a%2Fb%3Fc%23d%25e.bin";
    QTest::newRow("not utf8") << "http://h/%E9t%E9"
                              << "http://h/%E9t%E9";
    // Nothing that acts on a terminal or turns the text around.
    QTest::newRow("line feed, tab, escape") << "http://h/a%0Ab%09c%1B[31md"
                                            << "http://h/a%0Ab%09c%1B[31md";
    QTest::newRow("NUL") << "http://h/a%00b"
                         << "http://h/a%00b";
    // E2 80 AE is U+202E, which would reverse the text after it and disguise the extension.
    QTest::newRow("right-to-left override") << "http://h/invoice%E2%80%AEgpj.exe"
                                            << "http://h/invoice%E2%80%AEgpj.exe";
    // C2 85 is valid UTF-8 for the control U+0085, so a check for valid UTF-8 alone is not enough
    // to allow decoding.
    QTest::newRow("C1 control") << "http://h/a%C2%85b"
                                << "http://h/a%C2%85b";
    // Rows of older builds hold the URL decoded, raw controls included.
    QTest::newRow("raw line feed")
        << QString("http://h/a\nb\tc\x1B[31md") << "http://h/a%0Ab%09c%1B[31md";
    // A raw direction character is escaped, so decoded and encoded records end up looking the
    // same.
    QTest::newRow("raw override") << QString::fromUtf8("http://h/invoice\u202Egpj.exe")
                                  << "http://h/invoice%E2%80%AEgpj.exe";
    // Both steps apply to one URL: the password, escaped "@" included, is masked, and the blank in
    // the path is decoded.
    QTest::newRow("credentials") << "http://bob:p%40ss@h/My%20File.bin"
                                 << "http://***:***@h/My File.bin";
    QTest::newRow("decoded credentials") << "http://bob:se/cret@h/f"
                                         << "http://***:***@h/f";
}

void TestEngineRules::urlsAreShownSafely() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(displayUrl(stored), shown);
}

// Supplies a main with a QCoreApplication and no GUI, so the tests run without a display. The moc
// include below is needed because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestEngineRules)
#include "test_engine_rules.moc"
