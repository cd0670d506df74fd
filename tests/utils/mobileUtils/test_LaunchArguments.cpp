// What a start's arguments ask for, as the start itself, the running app (for what arrives
// through the hand-over) and the queue editor check them: only http and https URLs with a host
// pass; anything else is refused with a reason that names it.
#include "utils/mobileUtils/intents/LaunchArguments.h"

#include <QTest>

using varn::ui::LaunchArguments;
using Kind = LaunchArguments::Kind;

// QTest runs read() once for each row that read_data() adds, so a new case needs a row and no new
// code.
class test_LaunchArguments : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
};

void test_LaunchArguments::read_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("says"); // Url: the URL; Refused: a part of the reason
    // The kinds go through the table as int, which the columns take as it is, and a mismatch is
    // printed as two numbers.
    const int url = int(Kind::Url), refused = int(Kind::Refused);
    const QString zip = QStringLiteral("https://example.org/files/big.zip");
    QTest::newRow("none") << QStringList{} << int(Kind::None) << "";
    QTest::newRow("https") << QStringList{zip} << url << zip;
    QTest::newRow("http, upper-case scheme")
        << QStringList{"HTTP://example.org/a"} << url << "HTTP://example.org/a";
    // The malformed second argument changes neither the kind nor the URL.
    QTest::newRow("only the first counts") << QStringList{zip, "notaurl"} << url << zip;
    QTest::newRow("non-ASCII") << QStringList{QStringLiteral("https://例え.jp/ファイル.zip")} << url
                               << QStringLiteral("https://例え.jp/ファイル.zip");
    QTest::newRow("--help") << QStringList{"--help"} << int(Kind::Help) << "";
    // Help wins although a good URL follows, because the first argument decides.
    QTest::newRow("-h") << QStringList{"-h", zip} << int(Kind::Help) << "";
    QTest::newRow("a word") << QStringList{"notaurl"} << refused
                            << "\"notaurl\" is not an http or https URL";
    QTest::newRow("ftp") << QStringList{"ftp://example.org/a.iso"} << refused
                         << "\"ftp://example.org/a.iso\" is not an http or https URL";
    QTest::newRow("javascript") << QStringList{"javascript:alert(1)"} << refused
                                << "\"javascript:alert(1)\" is not an http or https URL";
    QTest::newRow("file") << QStringList{"file:///etc/shadow"} << refused
                          << "\"file:///etc/shadow\" is not an http or https URL";
    QTest::newRow("empty") << QStringList{""} << refused << "no URL was given";
    // Blanks alone count as no URL at all, not as a URL that holds blanks, so the two reasons must
    // not be mixed up.
    QTest::newRow("blanks") << QStringList{"   "} << refused << "no URL was given";
    QTest::newRow("words") << QStringList{"hello not a url"} << refused
                           << "\"hello not a url\" holds blanks";
    // Blanks at the ends are refused here, not trimmed; LaunchIntent, by contrast, trims the data
    // of a view intent.
    QTest::newRow("a blank around") << QStringList{" " + zip} << refused << "holds blanks";
    QTest::newRow("a NUL") << QStringList{QStringLiteral("https://example.org/a\u0000b")} << refused
                           << "\"https://example.org/a\ufffdb\" holds";
    QTest::newRow("no host") << QStringList{"http:///a.iso"} << refused << "names no host";
    QTest::newRow("an unknown option")
        << QStringList{"--platform"} << refused << "unknown option \"--platform\"";
    // The part before the filler has 20 characters, so this URL has 40020.
    QTest::newRow("too long") << QStringList{"https://example.org/" + QString(40000, 'a')}
                              << refused << "longer than 32768 characters";
    // 20 + (MAX_URL_LENGTH - 20) gives exactly MAX_URL_LENGTH, so the limit itself is still
    // accepted.
    QTest::newRow("just at the limit")
        << QStringList{"https://example.org/" + QString(LaunchArguments::MAX_URL_LENGTH - 20, 'a')}
        << url << "https://example.org/aaa";
}

void test_LaunchArguments::read() {
    QFETCH(QStringList, arguments);
    QFETCH(int, kind);
    QFETCH(QString, says);
    const LaunchArguments read = LaunchArguments::read(arguments);
    QCOMPARE(int(read.kind), kind);
    if (read.kind == Kind::Url) {
        // A prefix match, so that the limit row can give just the start of its long URL.
        QVERIFY(read.url.startsWith(says));
        QVERIFY(read.reason.isEmpty());
        // Only the accepted URL is handed on: in the row with two arguments, notaurl is dropped.
        QCOMPARE(read.forwarded(), QStringList{read.url});
        // check() reports success as an empty string and must agree with read() on the same URL.
        QCOMPARE(LaunchArguments::check(read.url), QString());
        return;
    }
    QVERIFY(read.url.isEmpty());
    // None, Help and Refused all hand on nothing.
    QCOMPARE(read.forwarded(), QStringList{});
    if (read.kind == Kind::Refused) {
        QVERIFY2(read.reason.contains(says), qPrintable(read.reason));
        // What is quoted back is short and on one line, whatever came.
        QVERIFY2(read.reason.size() < 300, qPrintable(read.reason));
        // The NUL row would fail here if its input were quoted unchanged.
        QVERIFY(!read.reason.contains('\n') && !read.reason.contains(QChar(0)));
    }
}

QTEST_GUILESS_MAIN(test_LaunchArguments)
#include "test_LaunchArguments.moc"
