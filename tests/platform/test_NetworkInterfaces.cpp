// Which hosts count as this device's own: a request to them needs no network but loopback.
#include "platform/NetworkInterfaces.h"

#include <QTest>

using varn::platform::NetworkInterfaces;

// Table-driven: Qt Test calls the _data slot first, then runs loopbackHosts() once for each row it
// added.
class NetworkInterfacesTest : public QObject {
    Q_OBJECT
private slots:
    // The _data suffix ties this slot to loopbackHosts(); renaming one without the other leaves
    // the test without its rows.
    void loopbackHosts_data();
    void loopbackHosts();
};

// The column names and types here must match the QFETCH lines in loopbackHosts(), since Qt Test
// looks columns up by name while the test runs.
void NetworkInterfacesTest::loopbackHosts_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    const QList<QPair<const char*, bool>> rows{{"localhost", true},
                                               {"LocalHost", true},
                                               {"127.0.0.1", true},
                                               {"127.255.255.255", true},
                                               {"127.1", true},
                                               {"0x7f.1", true},
                                               {"0177.0.0.1", true},
                                               {"2130706433", true},
                                               {"127.256", true},
                                               {"\t127.0.0.1\n", true},
                                               {"::1", true},
                                               {"[::1]", true},
                                               {"0:0:0:0:0:0:0:1", true},
                                               {"::1%lo", true},
                                               {"::ffff:127.0.0.1", true},
                                               {"::FFFF:7f00:1", true},
                                               {"128.0.0.1", false},
                                               {"0.0.0.0", false},
                                               {"10.0.0.1", false},
                                               {"::", false},
                                               {"::127.0.0.1", false},
                                               {"fe80::1%lo", false},
                                               {"::ffff:10.0.0.1", false},
                                               {"example.org", false},
                                               {"localhost.example", false},
                                               {"", false},
                                               {"127.0.0.1.", false},
                                               {"127..1", false},
                                               {"08.0.0.1", false},
                                               {"127.0.0.1 x", false},
                                               {"127.0.0.1%lo", false},
                                               {"1.2.3.4.5", false}};
    // The host doubles as the row's name, so a failure shows the spelling that broke.
    for (const auto& [host, loopback] : rows)
        QTest::newRow(host) << QString::fromLatin1(host) << loopback;
}

void NetworkInterfacesTest::loopbackHosts() {
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(NetworkInterfaces::isLoopbackHost(host), loopback);
}

QTEST_GUILESS_MAIN(NetworkInterfacesTest)
#include "test_NetworkInterfaces.moc"
