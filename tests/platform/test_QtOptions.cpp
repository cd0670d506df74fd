// A forwarding start removes Qt's own options as Qt would, so the running app is handed the URL
// and not an option's name or value.
#include "platform/QtOptions.h"

#include <QtTest>

using varn::platform::withoutQtOptions;

class TestQtOptions : public QObject {
    Q_OBJECT
private slots:
    void qtOptionsAreRemoved_data();
    void qtOptionsAreRemoved();
};

// Rows hold arguments without a program name, and the kept ones must come out in their original
// order.
void TestQtOptions::qtOptionsAreRemoved_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("kept");
    const QString url = QStringLiteral("https://example.org/a.zip");
    QTest::newRow("a URL alone") << QStringList{url} << QStringList{url};
    QTest::newRow("nothing") << QStringList{} << QStringList{};
    // The option stands apart from its value, so two arguments go: -style and fusion.
    QTest::newRow("an option and its value")
        << QStringList{"-style", "fusion", url} << QStringList{url};
    QTest::newRow("double dash, then after the URL")
        << QStringList{"--platform", "offscreen", url, "-qwindowtitle", "T"} << QStringList{url};
    // With the value after an equals sign only one argument goes; taking the next as well would
    // lose the URL.
    QTest::newRow("inline values")
        << QStringList{"-style=fusion", "-qmljsdebugger=port:3768", url} << QStringList{url};
    // These options take no value, so the URL right after -reverse must survive.
    QTest::newRow("flags") << QStringList{"-reverse", url, "-widgetcount"} << QStringList{url};
    QTest::newRow("a value at the very end is taken with its option")
        << QStringList{url, "-platform"} << QStringList{url};
    // A flag given an inline value, as in --reverse=1, is not taken for the flag, and a lone dash
    // is no option.
    QTest::newRow("what Qt does not know stays")
        << QStringList{"-x", url, "--reverse=1", "-"} << QStringList{"-x", url, "--reverse=1", "-"};
}

void TestQtOptions::qtOptionsAreRemoved() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, kept);
    QCOMPARE(withoutQtOptions(arguments), kept);
}

// No application object is created, so the function is tested on plain lists without Qt having
// parsed a command line.
QTEST_APPLESS_MAIN(TestQtOptions)
#include "test_QtOptions.moc"
