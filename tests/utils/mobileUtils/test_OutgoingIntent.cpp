/*
 * Checks the values from which an Android intent for viewing a file or installing a package is
 * built, without calling Android. initTestCase() creates a temporary root with a shared folder and
 * a sibling outside it, and the tests pass paths below that root to view() and installPackage().
 * The result carries the type and flags, and isValid() tells whether the file lies within a shared
 * folder.
 */
#include "utils/mobileUtils/intents/OutgoingIntent.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using varn::ui::OutgoingIntent;

namespace {
// The intent must carry exactly these two flags; a further one would fail the comparisons as well.
constexpr int NEW_TASK_AND_READ_GRANT =
    OutgoingIntent::FLAG_ACTIVITY_NEW_TASK | OutgoingIntent::FLAG_GRANT_READ_URI_PERMISSION;
} // namespace

// What AndroidIntents hands to Android's Intent: the action, the type, the flags, and whether
// the file may travel at all (only as a content address of the provider's shared folders).
class TestOutgoingIntent : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests, which all rely on m_documents. Other is the place outside the
    // shared folder that the refused rows and the link test use.
    void initTestCase() {
        QVERIFY(m_root.isValid());
        m_documents = m_root.filePath(QStringLiteral("Documents"));
        QVERIFY(QDir().mkpath(m_documents + "/sub"));
        QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("Other"))));
    }

    // The files named here are not created, so the type has to come from the name and the folder
    // check must work for a path that does not exist.
    void view_data() {
        QTest::addColumn<QString>("relative"); // to the temporary root
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<bool>("valid");

        QTest::newRow("package") << "Documents/VARN.apk" << OutgoingIntent::PACKAGE_MIME_TYPE
                                 << true;
        // The extension is matched without regard to case.
        QTest::newRow("package, upper case")
            << "Documents/VARN.APK" << OutgoingIntent::PACKAGE_MIME_TYPE << true;
        QTest::newRow("pdf") << "Documents/report.pdf"
                             << "application/pdf" << true;
        QTest::newRow("png in a subfolder") << "Documents/sub/a.png"
                                            << "image/png" << true;
        QTest::newRow("unknown extension") << "Documents/data.zzqx"
                                           << "*/*" << true;
        QTest::newRow("no extension") << "Documents/chunk-0001"
                                      << "*/*" << true;
        QTest::newRow("outside the shared folder") << "Other/report.pdf"
                                                   << "application/pdf" << false;
        // As plain text this path begins with the shared folder, so the dots must be resolved
        // before the comparison.
        QTest::newRow("escapes with ..") << "Documents/../Other/report.pdf"
                                         << "application/pdf" << false;
        // A bare prefix test would accept this one, since "DocumentsX" begins with "Documents";
        // the match has to end at a separator.
        QTest::newRow("a folder named like it") << "DocumentsX/report.pdf"
                                                << "application/pdf" << false;
        // Only what lies inside the folder may travel, not the folder itself.
        QTest::newRow("the shared folder itself") << "Documents"
                                                  << "*/*" << false;
    }
    void view() {
        QFETCH(QString, relative);
        QFETCH(QString, mimeType);
        QFETCH(bool, valid);
        const OutgoingIntent intent =
            OutgoingIntent::view(m_root.filePath(relative), {m_documents});
        // Action, type and flags are filled in for refused files too, so a caller must ask
        // isValid() and not judge by the other fields.
        QCOMPARE(intent.action, QString::fromLatin1(OutgoingIntent::ACTION_VIEW));
        QCOMPARE(intent.mimeType, mimeType);
        QCOMPARE(intent.flags, NEW_TASK_AND_READ_GRANT);
        QVERIFY(intent.needsContentUri);
        QCOMPARE(intent.isValid(), valid);
        // A refusal text is there exactly when the intent is not valid.
        QCOMPARE(intent.refusal.isEmpty(), valid);
    }

    void installIsAlwaysThePackageType() {
        // Whatever the name, the installer is asked for a package.
        for (const QString& name : {QStringLiteral("VARN.apk"), QStringLiteral("update.bin")}) {
            // For update.bin the name alone would not lead to the package type, so it must be set
            // regardless of the extension.
            const OutgoingIntent intent =
                OutgoingIntent::installPackage(m_documents + '/' + name, {m_documents});
            QCOMPARE(intent.action, QString::fromLatin1(OutgoingIntent::ACTION_VIEW));
            QCOMPARE(intent.mimeType, QString::fromLatin1(OutgoingIntent::PACKAGE_MIME_TYPE));
            QCOMPARE(intent.flags, NEW_TASK_AND_READ_GRANT);
            QVERIFY(intent.needsContentUri);
            QVERIFY(intent.isValid());
            QCOMPARE(intent.filePath, QDir(m_documents).filePath(name));
        }
        // An empty path is refused even with a shared folder given.
        QVERIFY(!OutgoingIntent::installPackage(QString(), {m_documents}).isValid());
        // With no shared folders at all, nothing may travel.
        QVERIFY(!OutgoingIntent::installPackage(m_documents + "/VARN.apk", {}).isValid());
    }

    void linksAreResolvedAsTheProviderDoes() {
        // The provider compares canonical paths: a file reached through a link to the shared
        // folder is inside it, a link inside it that leads out is not.
        const QString linkToDocuments = m_root.filePath(QStringLiteral("docs-link"));
        QVERIFY(QFile::link(m_documents, linkToDocuments));
        // The file has to exist, because a canonical path can be found only for something that is
        // on the disk.
        QFile file(m_documents + "/a.pdf");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The link is once in the file's path and once in the folder's, so both sides must be
        // resolved before they are compared.
        QVERIFY(OutgoingIntent::view(linkToDocuments + "/a.pdf", {m_documents}).isValid());
        QVERIFY(OutgoingIntent::view(m_documents + "/a.pdf", {linkToDocuments}).isValid());

        const QString outside = m_root.filePath(QStringLiteral("Other/secret.txt"));
        QFile secret(outside);
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.close();
        // By its text the link lies in Documents, but it resolves to Other/secret.txt and must be
        // refused.
        QVERIFY(QFile::link(outside, m_documents + "/secret-link.txt"));
        QVERIFY(!OutgoingIntent::view(m_documents + "/secret-link.txt", {m_documents}).isValid());
    }

private:
    // The folder and all that the tests put into it are removed when this object is destroyed.
    QTemporaryDir m_root;
    QString m_documents;
};

QTEST_APPLESS_MAIN(TestOutgoingIntent)
#include "test_OutgoingIntent.moc"
