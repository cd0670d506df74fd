// The rules of the update check that need no server: how versions compare, which addresses are
// fetched, and how the descriptor and the update document are read (the shipped descriptors
// among them).
#include "platform/VarnError.h"
#include "support/TestFiles.h"
#include "utils/mobileUtils/update/UpdateAddress.h"
#include "utils/mobileUtils/update/UpdateDescriptor.h"
#include "utils/mobileUtils/update/UpdateDocument.h"
#include "utils/mobileUtils/update/UpdateVersion.h"

#include <QTemporaryDir>
#include <QTest>

using varn::VarnError;
using varn::update::UpdateAddress;
using varn::update::UpdateDescriptor;
using varn::update::UpdateDocument;
using varn::update::UpdateVersion;

// Qt Test finds the tests through the private slots, so a function moved out of that section would
// no longer run. A slot whose name ends in _data fills a table, and the slot of the same name
// without the ending then runs once for each row. The class keeps no fields, so what one test
// needs it builds itself.
class test_UpdateRules : public QObject {
    Q_OBJECT
private slots:
    void versionsCompareNumberByNumber_data();
    void versionsCompareNumberByNumber();
    void onlyHttpsAddressesAreFetched_data();
    void onlyHttpsAddressesAreFetched();
    void theCacheBusterKeepsTheAddressWhole_data();
    void theCacheBusterKeepsTheAddressWhole();
    void theShippedDescriptorsAreReadable();
    void aBrokenDescriptorSaysWhatIsWrong_data();
    void aBrokenDescriptorSaysWhatIsWrong();
    void aRelativeDescriptorIsInTheInstallationFolder();
    void theDocumentNamesVersionPackageAndChecksum();
    void aDocumentThatIsNotXmlIsRefused();
};

// Each row holds two versions and the order expected of the first against the second. The value 2
// lies outside the results -1, 0 and 1, so it can mark pairs where at least one side is not a
// version at all.
void test_UpdateRules::versionsCompareNumberByNumber_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // -1, 0, 1; 2: not comparable
    const struct {
        const char *a, *b;
        int order;
    } rows[] = {
        {"1.10.0", "1.9.0", 1}, // the case a text comparison gets wrong
        {"1.0.10", "1.0.9", 1},
        {"1.0.6", "1.0.5", 1},
        {"2.0", "2.0.1", -1},
        {"2.0", "2.0.0", 0},
        {"1.02", "1.2", 0},
        {"10", "9.99.99", 1},
        {"0.1.0", "0.1.0", 0},
        {" 1.2.3 ", "1.2.3", 0},
        {"123456789012345678901234567890", "123456789012345678901234567889", 1},
        {"1.2.0-beta", "1.1", 2},
        {"", "1.0", 2},
        {"1..2", "1.0", 2},
        {"v1.2", "1.0", 2},
        {"1.2.", "1.0", 2},
        {"-1", "1.0", 2},
        {"\u0661.0", "1.0", 2}, // an Arabic-Indic digit is no version number here
    };
    // The texts are read as UTF-8 because one row holds a digit outside ASCII. The row name is
    // built from both versions, so a failure shows which pair broke, for example "2.0 vs 2.0.1".
    for (const auto& r : rows)
        QTest::addRow("%s vs %s", r.a, r.b)
            << QString::fromUtf8(r.a) << QString::fromUtf8(r.b) << r.order;
}

// Compares every pair in both directions, so a result that depends on the order of the arguments
// is caught without writing each row twice.
void test_UpdateRules::versionsCompareNumberByNumber() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const std::optional<int> forward = UpdateVersion::compare(a, b);
    const std::optional<int> backward = UpdateVersion::compare(b, a);
    // One unreadable side is enough to leave both directions without a result. isNewer must then
    // answer false both ways, so a version such as "1.2.0-beta" never counts as an update to
    // "1.1", nor the reverse.
    if (order == 2) {
        QVERIFY(!forward && !backward);
        QVERIFY(!UpdateVersion::isNewer(a, b) && !UpdateVersion::isNewer(b, a));
        return;
    }
    // Both results must hold a value before they are dereferenced below.
    QVERIFY(forward && backward);
    QCOMPARE(*forward, order);
    // Swapping the arguments must flip the sign: "1.10.0" against "1.9.0" gives 1 and the reverse
    // gives -1, while equal versions give 0 both ways.
    QCOMPARE(*backward, -order);
    // Newer is strict: "2.0" and "2.0.0" compare as 0, so neither is an update to the other.
    QCOMPARE(UpdateVersion::isNewer(a, b), order > 0);
}

void test_UpdateRules::onlyHttpsAddressesAreFetched_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("https") << "https://updates.example.org/varn/update.xml" << true;
    QTest::newRow("https with port and query") << "https://127.0.0.1:8443/u.xml?x=1" << true;
    QTest::newRow("http") << "http://updates.example.org/update.xml" << false;
    // The scheme of an address is case-insensitive, so a plain comparison with "https" as text
    // would wrongly refuse this row.
    QTest::newRow("HTTPS in capitals is https") << "HTTPS://updates.example.org/u.xml" << true;
    QTest::newRow("ftp") << "ftp://updates.example.org/update.xml" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    // The third slash already begins the path, which leaves the host empty. The right scheme alone
    // is not enough.
    QTest::newRow("no host") << "https:///update.xml" << false;
    QTest::newRow("relative") << "update.xml" << false;
    QTest::newRow("empty") << "" << false;
}

void test_UpdateRules::onlyHttpsAddressesAreFetched() {
    QFETCH(QString, address);
    QFETCH(bool, fetched);
    QCOMPARE(UpdateAddress::isHttps(address), fetched);
}

// The number has to land in the query whatever the address already holds. Without a query it
// follows "?", with one it is joined by "&", and with a fragment it goes before "#", because what
// follows "#" is not sent to the server.
void test_UpdateRules::theCacheBusterKeepsTheAddressWhole_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("fetched");
    QTest::newRow("plain") << "https://h/u.xml"
                           << "https://h/u.xml?42";
    QTest::newRow("with a query") << "https://h/u.xml?dl=1"
                                  << "https://h/u.xml?dl=1&42";
    QTest::newRow("with a fragment") << "https://h/u.xml#top"
                                     << "https://h/u.xml?42#top";
}

void test_UpdateRules::theCacheBusterKeepsTheAddressWhole() {
    QFETCH(QString, address);
    QFETCH(QString, fetched);
    // Passing the number in makes the result exact, so the whole address can be compared.
    QCOMPARE(UpdateAddress::withCacheBuster(address, 42), fetched);
    for (int i = 0; i < 50; ++i) {
        const QString random = UpdateAddress::withCacheBuster(QStringLiteral("https://h/u"));
        const int n = random.mid(QStringLiteral("https://h/u?").size()).toInt();
        QVERIFY2(n >= 0 && n <= 999, qPrintable(random));
    }
}

void test_UpdateRules::theShippedDescriptorsAreReadable() {
    for (const char* name : {"update-native.xml", "update.xml"}) {
        // A descriptor that cannot be read throws, so reaching the comparison already shows that
        // the shipped file is well-formed and has the expected root.
        const UpdateDescriptor d =
            UpdateDescriptor::read(QStringLiteral(VARN_SOURCE_UPDATE_DIR "/") + name);
        // As shipped the address is left to configuration.
        QCOMPARE(d.url, QString());
    }
    // The build puts them beside the app, where the app looks for them.
    QCOMPARE(varn::test::readFile(QStringLiteral(VARN_BUILT_UPDATE_DIR "/update-native.xml")),
             varn::test::readFile(QStringLiteral(VARN_SOURCE_UPDATE_DIR "/update-native.xml")));
}

void test_UpdateRules::aBrokenDescriptorSaysWhatIsWrong_data() {
    QTest::addColumn<QByteArray>("content"); // "<none>": no file
    QTest::addColumn<QString>("says");
    QTest::newRow("missing") << QByteArray("<none>") << "is missing";
    QTest::newRow("empty") << QByteArray("") << "not well-formed XML";
    QTest::newRow("not XML") << QByteArray("url=https://h/u.xml") << "not well-formed XML";
    QTest::newRow("cut off") << QByteArray("<configuration><url>https://h/u.xml</url>")
                             << "not well-formed XML";
    QTest::newRow("two roots") << QByteArray("<configuration/><configuration/>")
                               << "not well-formed XML";
    QTest::newRow("another root") << QByteArray("<config><url>https://h/u</url></config>")
                                  << "root element <config>";
}

void test_UpdateRules::aBrokenDescriptorSaysWhatIsWrong() {
    QFETCH(QByteArray, content);
    QFETCH(QString, says);
    // Each row gets a folder of its own, deleted at the end of the function, so the file of one
    // row cannot be found by the "missing" row.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("update-native.xml"));
    if (content != "<none>")
        QVERIFY(varn::test::writeFile(path, content));
    try {
        UpdateDescriptor::read(path);
        // Reached only when read returns normally; a test that merely caught the exception would
        // pass in that case.
        QFAIL("a broken descriptor was read");
    } catch (const VarnError& e) {
        // The message must name the file as well as the reason, so that a user can tell which
        // descriptor to mend.
        QVERIFY2(e.message().contains(path) && e.message().contains(says), qPrintable(e.message()));
    }
}

void test_UpdateRules::aRelativeDescriptorIsInTheInstallationFolder() {
    QTemporaryDir install;
    // Must be set before read is called, because a relative path is resolved against this folder
    // and not against the current one.
    qputenv("VARN_INSTALL_DIR", install.path().toUtf8());
    QVERIFY(QDir(install.path()).mkpath(QStringLiteral("update")));
    QVERIFY(varn::test::writeFile(install.filePath(QStringLiteral("update/update-native.xml")),
                                  "<configuration>\n <url> https://h/u.xml </url>\n"
                                  " <delay>1</delay>\n</configuration>"));
    const UpdateDescriptor d = UpdateDescriptor::read(QStringLiteral("update/update-native.xml"));
    QCOMPARE(d.path, install.filePath(QStringLiteral("update/update-native.xml")));
    QCOMPARE(d.url, QStringLiteral("https://h/u.xml"));
    // The folder goes away with this test, so the variable must not outlive it and steer later
    // reads there.
    qunsetenv("VARN_INSTALL_DIR");
}

// Unlike the descriptor, the document may have any root name, and elements it does not know are
// passed over. The version is trimmed, and a checksum in capital letters is valid.
void test_UpdateRules::theDocumentNamesVersionPackageAndChecksum() {
    const UpdateDocument full = UpdateDocument::parse(
        "<?xml version=\"1.0\"?><anyRoot><versionNumber> 1.2.0 </versionNumber>"
        "<url>https://h/VARN.apk</url><sha256>" +
        QByteArray(64, 'A') + "</sha256><extra>x</extra></anyRoot>");
    QCOMPARE(full.versionNumber, QStringLiteral("1.2.0"));
    QCOMPARE(full.url, QStringLiteral("https://h/VARN.apk"));
    QVERIFY(full.sha256 && UpdateDocument::isValidSha256(*full.sha256));

    // Absent elements are no error: a missing version reads as an empty string, a missing checksum
    // as an optional without a value.
    const UpdateDocument bare = UpdateDocument::parse("<u><url>https://h/a.apk</url></u>");
    QCOMPARE(bare.versionNumber, QString());
    QVERIFY(!bare.sha256);

    // An empty checksum element is not the same as none. It yields a value, and that value is
    // invalid, so a caller can tell "no checksum given" from "a broken one given".
    const UpdateDocument emptySum = UpdateDocument::parse("<u><sha256/></u>");
    QVERIFY(emptySum.sha256 && !UpdateDocument::isValidSha256(*emptySum.sha256));
    // Just off the rule on each side: 63 valid digits are one too few, and 64 letters "g" have the
    // right length but are not hexadecimal.
    QVERIFY(!UpdateDocument::isValidSha256(QString(63, u'a')));
    QVERIFY(!UpdateDocument::isValidSha256(QString(64, u'g')));
}

// Covers what a server may send in place of the document: a page with an unclosed root element,
// JSON, and an empty body. Each must throw VarnError rather than give a document with empty
// fields.
void test_UpdateRules::aDocumentThatIsNotXmlIsRefused() {
    for (const QByteArray& body : {QByteArray("<html><body>Moved</body>"),
                                   QByteArray("{\"versionNumber\": \"9\"}"), QByteArray()}) {
        QVERIFY_THROWS_EXCEPTION(VarnError, UpdateDocument::parse(body));
    }
}

QTEST_GUILESS_MAIN(test_UpdateRules)
#include "test_UpdateRules.moc"
