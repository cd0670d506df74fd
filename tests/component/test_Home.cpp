// Home's controller: the start button's caption follows the orientation, and each button asks
// for its view.
#include "component/Home.h"
#include "vo/orvaneVARNConstants.h"

#include <QSignalSpy>
#include <QTest>

using varn::ui::Home;
using Texts = varn::vo::orvaneVARNConstants;

class test_Home : public QObject {
    Q_OBJECT

private slots:
    void theStartCaptionFollowsTheOrientation();
    void buttonsAskForTheirViews_data();
    void buttonsAskForTheirViews();
};

void test_Home::theStartCaptionFollowsTheOrientation() {
    Home home;
    QSignalSpy changed(&home, &Home::landscapeChanged);
    QCOMPARE(home.continueCaption(), QStringLiteral("Start")); // upright at first
    home.setLandscape(true);
    QCOMPARE(home.continueCaption(), QStringLiteral("Start Download"));
    QCOMPARE(home.continueCaption(), Texts::START_BTN_LABEL);
    QCOMPARE(changed.count(), 1);
    home.setLandscape(true); // no turn, no notification
    QCOMPARE(changed.count(), 1);
    home.setLandscape(false);
    QCOMPARE(home.continueCaption(), Texts::CONTINUE_BTN_LABEL);
    QCOMPARE(changed.count(), 2);
    // QML reads the caption as a property that notifies with the turn.
    QCOMPARE(home.property("continueCaption").toString(), QStringLiteral("Start"));
}

void test_Home::buttonsAskForTheirViews_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("downloads");
    QTest::addColumn<int>("histories");
    QTest::newRow("start button") << "continueBtn" << 1 << 0;
    QTest::newRow("download icon") << "downloadBtn" << 1 << 0;
    QTest::newRow("history icon") << "historyBtn" << 0 << 1;
    QTest::newRow("another name") << "homeBtn" << 0 << 0;
    QTest::newRow("no name") << "" << 0 << 0;
}

void test_Home::buttonsAskForTheirViews() {
    QFETCH(QString, id);
    QFETCH(int, downloads);
    QFETCH(int, histories);
    Home home;
    QSignalSpy download(&home, &Home::downloadRequested);
    QSignalSpy history(&home, &Home::historyRequested);
    home.buttonClickHandlers(id);
    QCOMPARE(download.count(), downloads);
    QCOMPARE(history.count(), histories);
}

QTEST_GUILESS_MAIN(test_Home)
#include "test_Home.moc"
