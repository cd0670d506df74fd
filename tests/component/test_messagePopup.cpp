// The message pop-up's controller: confirming runs the follow-up at most once, survives a
// follow-up that throws, and always asks to close.
#include "component/popup/messagePopup.h"
#include "platform/VarnError.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>

using varn::ui::messagePopup;

class test_messagePopup : public QObject {
    Q_OBJECT

private slots:
    void captions();
    void messageTxtNotifies();
    void confirming_data();
    void confirming();
    void onlyTheOkButtonConfirms();
    void theMessageShowsAsGiven();
};

void test_messagePopup::captions() {
    messagePopup popup;
    QCOMPARE(popup.title(), QStringLiteral("Message.. !!"));
    QCOMPARE(popup.okCaption(), QStringLiteral("Ok"));
    QCOMPARE(popup.messageTxt(), QString());
}

// A message is shown letter for letter: the launch messages start with a blank of their own.
void test_messagePopup::theMessageShowsAsGiven() {
    messagePopup popup;
    QSignalSpy changed(&popup, &messagePopup::messageTxtChanged);
    const QString text = QStringLiteral(" Press Ok to remove this message. \n");
    popup.setMessageTxt(text);
    QCOMPARE(popup.messageTxt(), text);
    popup.setMessageTxt(text);
    QCOMPARE(changed.count(), 1);
}

// Setting the text after the pop-up is open must reach the view.
void test_messagePopup::messageTxtNotifies() {
    messagePopup popup;
    QSignalSpy changed(&popup, &messagePopup::messageTxtChanged);
    popup.setProperty("messageTxt", QStringLiteral("first"));
    popup.setMessageTxt(QStringLiteral("second"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(popup.property("messageTxt").toString(), QStringLiteral("second"));
}

void test_messagePopup::confirming_data() {
    QTest::addColumn<int>("kind"); // 0 none, 1 returns, 2 throws VarnError, 3 throws an int
    QTest::addColumn<int>("runs");
    QTest::newRow("no follow-up just closes") << 0 << 0;
    QTest::newRow("follow-up runs, then closes") << 1 << 1;
    QTest::newRow("a failing follow-up is swallowed") << 2 << 1;
    QTest::newRow("anything thrown is swallowed") << 3 << 1;
}

void test_messagePopup::confirming() {
    QFETCH(int, kind);
    QFETCH(int, runs);
    messagePopup popup;
    int ran = 0;
    bool closedBeforeRun = false;
    QSignalSpy closed(&popup, &messagePopup::closeRequested);
    if (kind > 0) {
        popup.setOkHandlerCallback([&, kind] {
            ++ran;
            closedBeforeRun = !closed.isEmpty();
            if (kind == 2)
                throw varn::VarnError(QStringLiteral("broken"));
            if (kind == 3)
                throw 3;
        });
    }
    QCOMPARE(popup.hasOkHandlerCallback(), kind > 0);
    popup.confirm();
    QCOMPARE(ran, runs);
    QVERIFY(!closedBeforeRun);
    QCOMPARE(closed.count(), 1);
}

void test_messagePopup::onlyTheOkButtonConfirms() {
    messagePopup popup;
    QSignalSpy closed(&popup, &messagePopup::closeRequested);
    popup.click(QStringLiteral("messageTxt"));
    QCOMPARE(closed.count(), 0);
    popup.click(QStringLiteral("okButton"));
    QCOMPARE(closed.count(), 1);
}

QTEST_GUILESS_MAIN(test_messagePopup)
#include "test_messagePopup.moc"
