/*
 * Checks which URL, if any, an incoming intent yields. Each row gives the four raw fields and the
 * expected URL, and url() builds a LaunchIntent from them and checks both its url() and its
 * arguments(). The action decides which field counts: a view intent is read from its data, a send
 * intent from its text, where the first http or https link is searched for. Neither falls back to
 * the other field.
 */
#include "utils/mobileUtils/intents/LaunchIntent.h"

#include <QTest>

using varn::ui::LaunchIntent;

namespace {
const QString VIEW = QString::fromLatin1(LaunchIntent::ACTION_VIEW);
const QString SEND = QString::fromLatin1(LaunchIntent::ACTION_SEND);
const QString TEXT = QStringLiteral("text/plain");
// Stands for "no URL" in the table; no row expects it as a real result, since it has no scheme.
const QString NONE = QStringLiteral("<none>");
} // namespace

// The raw fields of an incoming intent, as the activity passes them, and the URL it carries.
class TestLaunchIntent : public QObject {
    Q_OBJECT
private slots:
    void url_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url"); // NONE: refused

        const QString zip = QStringLiteral("https://example.org/files/big.zip");
        QTest::newRow("view http") << VIEW << QString() << "http://example.org/a.iso" << QString()
                                   << "http://example.org/a.iso";
        QTest::newRow("view https") << VIEW << QString() << zip << QString() << zip;
        // Blanks and line ends around the data are trimmed, while a blank inside it, as in a later
        // row, refuses the whole.
        QTest::newRow("view with blanks around") << VIEW << QString() << " " + zip + "\n"
                                                 << QString() << zip;
        // The scheme is matched without regard to case, but the URL is returned as it was written.
        QTest::newRow("view upper-case scheme")
            << VIEW << QString() << "HTTPS://example.org/x" << QString() << "HTTPS://example.org/x";
        QTest::newRow("view ftp refused")
            << VIEW << QString() << "ftp://example.org/a.iso" << QString() << NONE;
        QTest::newRow("view javascript refused")
            << VIEW << QString() << "javascript:alert(1)" << QString() << NONE;
        QTest::newRow("view file refused")
            << VIEW << QString() << "file:///sdcard/a.apk" << QString() << NONE;
        QTest::newRow("view content refused") << VIEW << "application/pdf"
                                              << "content://x.provider/doc/1" << QString() << NONE;
        QTest::newRow("view without host refused")
            << VIEW << QString() << "http:///a.iso" << QString() << NONE;
        QTest::newRow("view with a blank inside refused")
            << VIEW << QString() << "https://example.org/a b" << QString() << NONE;
        // The link is good and the type fits a send, so only the action keeps the text from being
        // read.
        QTest::newRow("view ignores the text") << VIEW << TEXT << QString() << zip << NONE;

        QTest::newRow("send link alone") << SEND << TEXT << QString() << zip << zip;
        // The comma after the link belongs to the sentence and is cut off.
        QTest::newRow("send text around a link")
            << SEND << TEXT << QString() << "Get it here: " + zip + ", it is fast." << zip;
        QTest::newRow("send link on its own line")
            << SEND << TEXT << QString() << "Big file\n" + zip + "\nshared from Files" << zip;
        // The closing bracket is dropped because its opening one stands before the link.
        QTest::newRow("send link in brackets")
            << SEND << TEXT << QString() << "(see " + zip + ")" << zip;
        QTest::newRow("send link in angle brackets")
            << SEND << TEXT << QString() << "<" + zip + ">" << zip;
        // More than one closing character may have to go: here first the exclamation mark, then
        // the quote.
        QTest::newRow("send link in quotes")
            << SEND << TEXT << QString() << "\"" + zip + "\"!" << zip;
        // The final dot goes, but the bracket stays because its partner is inside the link.
        // Cutting every closing bracket would break such addresses.
        QTest::newRow("send keeps the link's own brackets")
            << SEND << TEXT << QString() << "https://en.wikipedia.org/wiki/Range_(music)."
            << "https://en.wikipedia.org/wiki/Range_(music)";
        QTest::newRow("send keeps query and fragment")
            << SEND << TEXT << QString() << "try https://example.org/get?id=7&k=a#part now"
            << "https://example.org/get?id=7&k=a#part";
        // Links with other schemes are passed over and do not end the search.
        QTest::newRow("send several links: first http(s) one")
            << SEND << TEXT << QString()
            << "ftp://example.org/a javascript:alert(1) http://example.org/b https://example.org/c"
            << "http://example.org/b";
        // The characters come back as they were, not percent-encoded.
        QTest::newRow("send non-ASCII link")
            << SEND << TEXT << QString() << QStringLiteral("https://例え.jp/ファイル.zip")
            << QStringLiteral("https://例え.jp/ファイル.zip");
        // What follows the semicolon in the type does not matter.
        QTest::newRow("send type with charset")
            << SEND << "text/plain; charset=utf-8" << QString() << zip << zip;
        // A missing type is accepted, unlike a type that is not text.
        QTest::newRow("send without type") << SEND << QString() << QString() << zip << zip;
        QTest::newRow("send ftp only refused")
            << SEND << TEXT << QString() << "ftp://example.org/a.iso" << NONE;
        QTest::newRow("send javascript refused")
            << SEND << TEXT << QString() << "javascript:alert('x')" << NONE;
        QTest::newRow("send link glued to a word refused")
            << SEND << TEXT << QString() << "xhttp://example.org/a" << NONE;
        QTest::newRow("send words only") << SEND << TEXT << QString() << "no link here" << NONE;
        QTest::newRow("send empty") << SEND << TEXT << QString() << QString() << NONE;
        // A scheme without a host is no link.
        QTest::newRow("send scheme alone refused")
            << SEND << TEXT << QString() << "https://" << NONE;
        QTest::newRow("send of an image refused")
            << SEND << "image/png" << QString() << zip << NONE;
        // The counterpart of "view ignores the text": a send with a good URL in its data alone
        // yields nothing.
        QTest::newRow("send ignores the data")
            << SEND << TEXT << "https://example.org/data" << QString() << NONE;

        QTest::newRow("launcher start")
            << "android.intent.action.MAIN" << QString() << QString() << QString() << NONE;
        // Both fields hold a good link, so the refusal can come only from the action.
        QTest::newRow("other action with a link")
            << "android.intent.action.EDIT" << QString() << zip << zip << NONE;
        QTest::newRow("all empty") << QString() << QString() << QString() << QString() << NONE;
    }
    void url() {
        QFETCH(QString, action);
        QFETCH(QString, mimeType);
        QFETCH(QString, data);
        QFETCH(QString, text);
        QFETCH(QString, url);
        // The order is action, type, data, text. All four are QStrings, so a swap would still
        // compile.
        const LaunchIntent intent{action, mimeType, data, text};
        QCOMPARE(intent.url().value_or(NONE), url);
        // arguments() must follow url(): one element when there is a URL, otherwise an empty list
        // and not a list with an empty string.
        QCOMPARE(intent.arguments(), url == NONE ? QStringList() : QStringList{url});
    }
};

// No application object is created, so the code tested here must do without one and without an
// event loop.
QTEST_APPLESS_MAIN(TestLaunchIntent)
#include "test_LaunchIntent.moc"
