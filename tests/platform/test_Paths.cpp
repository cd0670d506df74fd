/*
 * Builds small folder trees under a temporary root and checks which folder Paths::installDirBeside
 * picks for an executable's folder in each. A row lists the folders to create, the executable's
 * folder and the expected answer, all relative to the root. The test joins them to the root only
 * when it runs, so a row holds no absolute path.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using varn::platform::Paths;

// Where the read-only installation folder is found from the executable's folder: an installed
// PREFIX/bin finds PREFIX/share/varn, a build tree keeps its own folder.
class TestPaths : public QObject {
    Q_OBJECT

private slots:
    void installDirBesideTheExecutable_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("executableDir");
        QTest::addColumn<QString>("expected");
        QTest::newRow("installed under a prefix")
            << QStringList{"usr/bin", "usr/share/varn/update"} << "usr/bin"
            << "usr/share/varn";
        QTest::newRow("bin without the shared folder") << QStringList{"opt/bin"} << "opt/bin"
                                                       << "opt/bin";
        // The shared folder exists here too, yet src is not bin, so the answer stays the
        // executable's own folder.
        QTest::newRow("a build tree") << QStringList{"build/src", "build/share/varn"} << "build/src"
                                      << "build/src";
        // Guards against matching bin as a mere suffix of the path instead of as the whole last
        // folder name.
        QTest::newRow("a folder merely ending in bin")
            << QStringList{"x/mybin", "x/share/varn"} << "x/mybin"
            << "x/mybin";
    }

    void installDirBesideTheExecutable() {
        QFETCH(QStringList, folders);
        QFETCH(QString, executableDir);
        QFETCH(QString, expected);
        // Made anew for each row, so folders of one row cannot change the answer for the next.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        for (const QString& folder : folders)
            QVERIFY(QDir(root.path()).mkpath(folder));
        QCOMPARE(Paths::installDirBeside(root.filePath(executableDir)), root.filePath(expected));
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "test_Paths.moc"
