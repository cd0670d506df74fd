// When the system's keyring is worth loading: only where libdbus could find a session bus.
#include "platform/SystemKeyStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using varn::platform::SystemKeyStore;

class SystemKeyStoreTest : public QObject {
    Q_OBJECT
private slots:
    void sessionBusMayExist_data();
    void sessionBusMayExist();
};

// Each row gives a whole environment, so a variable it does not list counts as unset.
void SystemKeyStoreTest::sessionBusMayExist_data() {
    QTest::addColumn<QStringList>("variables"); // NAME=VALUE; {runtime} is a folder
    QTest::addColumn<bool>("busFile");          // the runtime folder holds "bus"
    QTest::addColumn<bool>("mayExist");
    QTest::newRow("nothing") << QStringList() << false << false;
    QTest::newRow("an address") << QStringList{"DBUS_SESSION_BUS_ADDRESS=unix:path=/x"} << false
                                << true;
    // A variable that is set but empty must count like one that is missing.
    QTest::newRow("an empty address") << QStringList{"DBUS_SESSION_BUS_ADDRESS="} << false << false;
    QTest::newRow("a starter's address")
        << QStringList{"DBUS_STARTER_ADDRESS=unix:path=/x"} << false << true;
    QTest::newRow("an X display: autolaunch") << QStringList{"DISPLAY=:0"} << false << true;
    QTest::newRow("a Wayland display alone")
        << QStringList{"WAYLAND_DISPLAY=wayland-0"} << false << false;
    // This row and the next have the same variables; only the presence of the bus file tells them
    // apart.
    QTest::newRow("a runtime folder without a bus")
        << QStringList{"XDG_RUNTIME_DIR={runtime}"} << false << false;
    QTest::newRow("the user's bus in the runtime folder")
        << QStringList{"XDG_RUNTIME_DIR={runtime}"} << true << true;
}

void SystemKeyStoreTest::sessionBusMayExist() {
    QFETCH(QStringList, variables);
    QFETCH(bool, busFile);
    QFETCH(bool, mayExist);
    QTemporaryDir runtime;
    // An ordinary empty file stands in for the socket, so a true answer cannot depend on
    // connecting to it.
    if (busFile) {
        QFile bus(runtime.filePath("bus"));
        QVERIFY(bus.open(QIODevice::WriteOnly));
    }
    // Starts empty rather than from the system environment, so a session bus on the machine
    // running the test cannot sway the result.
    QProcessEnvironment environment;
    // Taken by value because the placeholder is replaced in place.
    for (QString variable : variables) {
        variable.replace(QStringLiteral("{runtime}"), runtime.path());
        // Splits at the first equals sign only: DBUS_SESSION_BUS_ADDRESS=unix:path=/x yields the
        // value unix:path=/x, with its own equals sign intact.
        const qsizetype equals = variable.indexOf(u'=');
        environment.insert(variable.left(equals), variable.mid(equals + 1));
    }
    QCOMPARE(SystemKeyStore::sessionBusMayExist(environment), mayExist);
}

QTEST_GUILESS_MAIN(SystemKeyStoreTest)
#include "test_SystemKeyStore.moc"
