// Home and History as a person meets them in the app: Home's start button says "Start" upright
// and "Start Download" sideways and leads to the download view, which leads back; the history
// button opens History with the finished downloads, a tapped row shows its file name and date,
// the copy button puts its URL on the system clipboard, the browse button shows its file in the
// file browser, clearing empties the grid, and the home button returns to Home. The icons are our
// own drawings and every icon button says what it does.
#include "gui/support/GuiTestMain.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/db/vo/TableListModel.h"
#include "vo/DateText.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QQuickItem>

using varn::test::GuiHarness;
using Texts = varn::vo::orvaneVARNConstants;

class test_home_history : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void iconsAreOurDrawings_data();
    void iconsAreOurDrawings();
    void iconButtonsSayWhatTheyDo();
    void walkHomeDownloadHomeHistoryAndBack();
    void homeAndHistoryFitBothOrientations_data();
    void homeAndHistoryFitBothOrientations();
    void historyHeaderIsLaidOutOnFirstOpen();
    void browseShowsTheFileInTheFileBrowser();
    void clearEmptiesTheGrid(); // last: it empties the history of the other cases

private:
    static QString textOf(const GuiHarness& gui, const QString& name) {
        QQuickItem* item = gui.find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    static QObject* historyController(const GuiHarness& gui) {
        QQuickItem* page = gui.find(QStringLiteral("historyPage"));
        return page ? page->property("controller").value<QObject*>() : nullptr;
    }
    static void addDownload(const QString& name, const QString& url, const QDateTime& date) {
        varn::VARNDBManager::instance().addDownload(varn::db::Record{{varn::keys::FILE_NAME, name},
                                                                     {varn::keys::FILE_URL, url},
                                                                     {varn::keys::SUCCESS, 1},
                                                                     {varn::keys::DATE, date}});
    }
    // No item above it is still fading in.
    static bool fullyShown(const QQuickItem* item) {
        for (; item; item = item->parentItem()) {
            if (item->opacity() < 1.0)
                return false;
        }
        return true;
    }
    static QString documents() { return varn::vo::orvaneVo::instance().storageDirectory(); }

    const QString m_firstUrl = QStringLiteral("https://mirror.example.org/debian/debian-12.iso");
    const QString m_secondUrl =
        QStringLiteral("https://files.example.com/photos/2026/holiday-photos-lake-garda.zip");
    const QDateTime m_secondDate{QDate(2026, 7, 14), QTime(18, 2, 9), Qt::OffsetFromUTC, 7200};
};

void test_home_history::initTestCase() {
    qputenv("VARN_DB_PASSWORD", "0123456789abcdef");
    QCOMPARE(varn::ui::openStore(), QString());
    // Two finished downloads; the second one's file is in the documents folder.
    addDownload(QStringLiteral("debian-12.iso"), m_firstUrl,
                QDateTime(QDate(2026, 7, 12), QTime(9, 41, 0), Qt::OffsetFromUTC, 7200));
    addDownload(QStringLiteral("holiday-photos-lake-garda.zip"), m_secondUrl, m_secondDate);
    QCOMPARE(varn::vo::orvaneVo::instance().dbdata()->count(), 2);
    QVERIFY(QDir().mkpath(documents()));
    for (const char* name : {"holiday-photos-lake-garda.zip", "notes.txt", "a-first-file.bin"}) {
        QFile file(documents() + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void test_home_history::cleanupTestCase() {
    varn::ui::closeStore();
}

void test_home_history::iconsAreOurDrawings_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::newRow("home") << "home_icon_minimal.svg" << QSize(48, 48);
    QTest::newRow("download") << "download_icon.svg" << QSize(48, 48);
    QTest::newRow("history") << "history_icon.svg" << QSize(48, 48);
    QTest::newRow("Home's picture") << "home_illustration.svg" << QSize(240, 160);
}

// SVG drawings in the module's resources, drawn by Qt's SVG image plugin (libqt6svg6): a
// missing plugin would leave every button blank.
void test_home_history::iconsAreOurDrawings() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QImageReader reader(QStringLiteral(":/Varn/assets/") + file);
    QCOMPARE(reader.format(), QByteArray("svg"));
    QCOMPARE(reader.size(), size);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    // Something is drawn, and it is no filled square.
    QVERIFY2(inked > image.width() * image.height() / 20, qPrintable(QString::number(inked)));
    QVERIFY2(inked < image.width() * image.height() * 9 / 10, qPrintable(QString::number(inked)));
}

// What a screen reader says for each icon button, and its press action works.
void test_home_history::iconButtonsSayWhatTheyDo() {
    GuiHarness gui;
    QVERIFY(gui.load());
    const auto nameOf = [&](const char* objectName) {
        QAccessibleInterface* node =
            QAccessible::queryAccessibleInterface(gui.find(QLatin1String(objectName)));
        return node ? node->text(QAccessible::Name) : QString();
    };
    QCOMPARE(nameOf("downloadBtn"), QStringLiteral("Download"));
    QCOMPARE(nameOf("historyBtn"), QStringLiteral("History"));
    QAccessibleInterface* history =
        QAccessible::queryAccessibleInterface(gui.find(QStringLiteral("historyBtn")));
    QCOMPARE(history->role(), QAccessible::Button);
    history->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(gui.settle());
    QCOMPARE(gui.currentView(), QStringLiteral("historyPage"));
    QCOMPARE(nameOf("homeBtn"), QStringLiteral("Home"));
    // The grid is named by its heading.
    QCOMPARE(nameOf("dataGrid"), Texts::LABEL_HEADER_TXT);
    QAccessible::queryAccessibleInterface(gui.find(QStringLiteral("homeBtn")))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(gui.settle());
    QCOMPARE(gui.currentView(), QStringLiteral("homePage"));
}

void test_home_history::walkHomeDownloadHomeHistoryAndBack() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QCOMPARE(gui.currentView(), QStringLiteral("homePage"));
    QCOMPARE(textOf(gui, "homeTitle"), QStringLiteral("Home"));
    // The start button's caption turns with the device.
    QCOMPARE(textOf(gui, "continueBtn"), QStringLiteral("Start"));
    QVERIFY(gui.resize(GuiHarness::LANDSCAPE));
    QCOMPARE(textOf(gui, "continueBtn"), QStringLiteral("Start Download"));
    QVERIFY(gui.resize(GuiHarness::PORTRAIT));
    QCOMPARE(textOf(gui, "continueBtn"), QStringLiteral("Start"));
    QVERIFY(gui.saveScreenshots(QStringLiteral("Home")));

    // Home -> the download view -> Home.
    QVERIFY(gui.click(QStringLiteral("continueBtn")));
    QCOMPARE(gui.currentView(), QStringLiteral("downloaderPage"));
    QCOMPARE(gui.depth(), 2);
    QVERIFY(gui.click(QStringLiteral("homeBtn")));
    QCOMPARE(gui.currentView(), QStringLiteral("homePage"));
    QCOMPARE(gui.depth(), 1);

    // Home -> History: the two finished downloads, in the order they finished.
    QVERIFY(gui.click(QStringLiteral("historyBtn")));
    QCOMPARE(gui.currentView(), QStringLiteral("historyPage"));
    QCOMPARE(gui.depth(), 2);
    QCOMPARE(textOf(gui, "historyTitle"), Texts::HISTORY_TAB_LABEL);
    QCOMPARE(textOf(gui, "lblHeader"), QStringLiteral("Download History"));
    QCOMPARE(gui.find(QStringLiteral("dataGrid"))->property("count").toInt(), 2);
    QVERIFY(gui.find(QStringLiteral("historyRow0")));
    QVERIFY(gui.find(QStringLiteral("historyRow1")));
    QVERIFY(!gui.find(QStringLiteral("emptyLabel")));
    QCOMPARE(textOf(gui, "historyRow0"), QStringLiteral("debian-12.iso"));
    QCOMPARE(textOf(gui, "openButton"), QStringLiteral("Copy URL to clipboard"));
    QCOMPARE(textOf(gui, "clearButton"), QStringLiteral("Clear History"));
    QCOMPARE(textOf(gui, "browseButton"), Texts::BROWSE_BUTTON_LABEL);
    // Nothing selected yet: no details, and nothing to copy.
    QCOMPARE(textOf(gui, "selectedFileName"), QString());
    QVERIFY(!gui.find(QStringLiteral("openButton"))->isEnabled());
    QVERIFY(gui.saveScreenshots(QStringLiteral("History-unselected")));

    // A tapped row shows its file name and date.
    QVERIFY(gui.click(QStringLiteral("historyRow1")));
    QObject* controller = historyController(gui);
    QVERIFY(controller);
    QCOMPARE(controller->property("selectedIndex").toInt(), 1);
    QVERIFY(gui.find(QStringLiteral("historyRow1"))->property("highlighted").toBool());
    QVERIFY(!gui.find(QStringLiteral("historyRow0"))->property("highlighted").toBool());
    QCOMPARE(textOf(gui, "selectedFileName"), QStringLiteral("holiday-photos-lake-garda.zip"));
    QCOMPARE(textOf(gui, "selectedDate"),
             varn::vo::DateText::readable(varn::vo::DateText::format(m_secondDate)));
    QCOMPARE(textOf(gui, "selectedDate"), QStringLiteral("Tue 14 Jul 2026, 18:02"));
    // A screen reader hears a row as its file and its URL.
    QCOMPARE(QAccessible::queryAccessibleInterface(gui.find(QStringLiteral("historyRow1")))
                 ->text(QAccessible::Name),
             QStringLiteral("holiday-photos-lake-garda.zip, ") + m_secondUrl);

    // Copy: the URL is on the system clipboard as plain text, in place of what it held.
    QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
    QVERIFY(gui.click(QStringLiteral("openButton")));
    QCOMPARE(QGuiApplication::clipboard()->text(), m_secondUrl);
    QCOMPARE(textOf(gui, "historyNotice"), Texts::URL_COPIED_MSG); // and says so
    QVERIFY(gui.saveScreenshots(QStringLiteral("History")));

    // Back: the home button returns to the Home made at start.
    QVERIFY(gui.click(QStringLiteral("homeBtn")));
    QCOMPARE(gui.currentView(), QStringLiteral("homePage"));
    QCOMPARE(gui.depth(), 1);
    QCOMPARE(textOf(gui, "continueBtn"), QStringLiteral("Start"));
}

void test_home_history::homeAndHistoryFitBothOrientations_data() {
    QTest::addColumn<QStringList>("path");    // buttons clicked to get there
    QTest::addColumn<QStringList>("mustFit"); // items wholly inside the window
    QTest::newRow("Home") << QStringList{}
                          << QStringList{"homeTitle", "downloadBtn", "historyBtn", "homePicture",
                                         "introText", "hintText",    "continueBtn"};
    QTest::newRow("History") << QStringList{"historyBtn", "historyRow0"}
                             << QStringList{"homeBtn",          "historyTitle", "lblHeader",
                                            "dataGrid",         "historyRow0",  "historyRow1",
                                            "selectedFileName", "selectedDate", "openButton",
                                            "browseButton",     "clearButton"};
}

// The grid's column headings stand apart, each over its column, the first time History opens
// upright (they lay over each other until the window turned).
void test_home_history::historyHeaderIsLaidOutOnFirstOpen() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.click(QStringLiteral("historyBtn")));
    QQuickItem* file = gui.find(QStringLiteral("fileHeader"));
    QQuickItem* url = gui.find(QStringLiteral("urlHeader"));
    QVERIFY(file && url);
    const QRectF fileBox = file->mapRectToScene(file->boundingRect());
    const QRectF urlBox = url->mapRectToScene(url->boundingRect());
    QVERIFY2(fileBox.right() <= urlBox.left(),
             qPrintable(QStringLiteral("%1 over %2").arg(fileBox.right()).arg(urlBox.left())));
    QVERIFY(file->width() >= file->property("implicitWidth").toReal());
    // Over the columns of the rows.
    QQuickItem* row = gui.find(QStringLiteral("historyRow0"));
    QVERIFY(row);
    QQuickItem* urlCell = gui.find(QStringLiteral("urlCell0"));
    QVERIFY(urlCell);
    QCOMPARE(urlCell->mapToScene(QPointF()).x(), urlBox.left());
}

void test_home_history::homeAndHistoryFitBothOrientations() {
    QFETCH(QStringList, path);
    QFETCH(QStringList, mustFit);
    GuiHarness gui;
    QVERIFY(gui.load());
    for (const QString& step : path)
        QVERIFY(gui.click(step));
    for (const QSize size : {GuiHarness::PORTRAIT, GuiHarness::LANDSCAPE}) {
        QVERIFY(gui.resize(size));
        for (const QString& name : mustFit) {
            const QString why = gui.cutOff(name);
            QVERIFY2(why.isEmpty(), qPrintable(why));
        }
        // A button's caption never shows cut: each is as wide as its caption needs.
        for (const QString& name : mustFit) {
            QQuickItem* item = gui.find(name);
            const bool captioned = name.endsWith(QLatin1String("Button")) || name == "continueBtn";
            if (!captioned)
                continue;
            auto* content = item->property("contentItem").value<QQuickItem*>();
            QVERIFY2(content && content->implicitWidth() <= content->width() + 0.5,
                     qPrintable(name + QStringLiteral(" does not show its whole caption")));
        }
    }
}

void test_home_history::browseShowsTheFileInTheFileBrowser() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.click(QStringLiteral("historyBtn")));
    QVERIFY(gui.click(QStringLiteral("historyRow1")));
    QVERIFY(gui.click(QStringLiteral("browseButton")));
    QTRY_VERIFY(gui.find(QStringLiteral("fileList")));
    QTRY_VERIFY(fullyShown(gui.find(QStringLiteral("fileList")))); // its fade-in has run
    QVERIFY(gui.settle());
    // The browser covers the History screen, on the documents folder, with the record's file
    // selected and in view; the other entries are not.
    QQuickItem* list = gui.find(QStringLiteral("fileList"));
    const auto listWidth = [list] {
        return qRound(list->mapRectToScene(list->boundingRect()).width());
    };
    QTRY_COMPARE(listWidth(), GuiHarness::PORTRAIT.width()); // it also grows in as it opens
    const QRectF listBounds = list->mapRectToScene(list->boundingRect());
    const QString file = QStringLiteral("fileRow_holiday-photos-lake-garda.zip");
    QQuickItem* row = gui.find(file);
    QVERIFY(row);
    QVERIFY(row->property("highlighted").toBool());
    QVERIFY(listBounds.contains(row->mapRectToScene(row->boundingRect())));
    for (const char* other : {"fileRow_notes.txt", "fileRow_a-first-file.bin"}) {
        QVERIFY2(gui.find(QLatin1String(other)), other);
        QVERIFY2(!gui.find(QLatin1String(other))->property("highlighted").toBool(), other);
    }
    QVERIFY(gui.saveScreenshots(QStringLiteral("History-browse")));
    // Turned sideways, the browser still covers the screen.
    QVERIFY(gui.resize(GuiHarness::LANDSCAPE));
    QCOMPARE(listWidth(), GuiHarness::LANDSCAPE.width());
    QVERIFY(gui.resize(GuiHarness::PORTRAIT));
    QVERIFY(gui.click(QStringLiteral("closeButton")));
    QTRY_VERIFY(!gui.find(QStringLiteral("fileList")));
    QCOMPARE(gui.currentView(), QStringLiteral("historyPage"));
}

void test_home_history::clearEmptiesTheGrid() {
    GuiHarness gui;
    QVERIFY(gui.load());
    QVERIFY(gui.click(QStringLiteral("historyBtn")));
    QVERIFY(gui.click(QStringLiteral("historyRow0")));
    QVERIFY(gui.click(QStringLiteral("clearButton")));
    // It asks first; "Cancel" keeps every row.
    QTRY_VERIFY(gui.find(QStringLiteral("confirmText")) &&
                fullyShown(gui.find(QStringLiteral("confirmText"))));
    QVERIFY(gui.settle());
    QCOMPARE(textOf(gui, "confirmText"), Texts::CLEAR_HISTORY_CONFIRM_MSG.arg(2));
    QVERIFY(gui.saveScreenshots(QStringLiteral("History-confirmClear")));
    QVERIFY(gui.click(QStringLiteral("cancelButton")));
    QTRY_VERIFY(!gui.find(QStringLiteral("confirmText")));
    QCOMPARE(varn::vo::orvaneVo::instance().dbdata()->count(), 2);
    QVERIFY(gui.click(QStringLiteral("clearButton")));
    QTRY_VERIFY(gui.find(QStringLiteral("confirmButton")));
    QVERIFY(gui.settle());
    QVERIFY(gui.click(QStringLiteral("confirmButton")));
    QTRY_VERIFY(!gui.find(QStringLiteral("confirmText")));
    // Confirmed: the grid is empty at once and says so; no row is selected.
    QCOMPARE(gui.find(QStringLiteral("dataGrid"))->property("count").toInt(), 0);
    QCOMPARE(varn::vo::orvaneVo::instance().dbdata()->count(), 0);
    QVERIFY(gui.find(QStringLiteral("emptyLabel")));
    QCOMPARE(textOf(gui, "emptyLabel"), Texts::HISTORY_EMPTY_MSG);
    QCOMPARE(textOf(gui, "selectedFileName"), QString());
    QVERIFY(!gui.find(QStringLiteral("openButton"))->isEnabled());
    QVERIFY(gui.saveScreenshots(QStringLiteral("History-empty")));
    // Nothing to clear: the button is off.
    QVERIFY(!gui.find(QStringLiteral("clearButton"))->isEnabled());
    QVERIFY(gui.click(QStringLiteral("homeBtn")));
    QCOMPARE(gui.currentView(), QStringLiteral("homePage"));
}

VARN_GUI_TEST_MAIN(test_home_history)
#include "test_home_history.moc"
