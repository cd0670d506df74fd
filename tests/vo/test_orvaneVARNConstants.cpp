// The rules the texts keep, whatever they say: QML reads every caption as a constant property,
// the screens read only captions that exist, the names that code compares (view states, error
// kinds, report pages) are distinct, and a text filled in with arg() numbers its placeholders
// from %1 without a gap.
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QDirIterator>
#include <QFile>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <map>

using varn::vo::orvaneVARNConstants;
using varn::vo::orvaneVo;

namespace {

// Every caption by name, as QML reads it: the properties the class itself declares.
std::map<QString, QString> captions() {
    std::map<QString, QString> found;
    const orvaneVARNConstants texts;
    const QMetaObject& meta = orvaneVARNConstants::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        found.emplace(QString::fromLatin1(p.name()), p.read(&texts).toString());
    }
    return found;
}

// The values of the captions whose names end in `suffix`.
QStringList valuesEndingIn(const QString& suffix) {
    QStringList values;
    for (const auto& [name, text] : captions()) {
        if (name.endsWith(suffix))
            values.append(text);
    }
    return values;
}

} // namespace

class test_orvaneVARNConstants : public QObject {
    Q_OBJECT

private slots:
    void qmlSeesEveryCaptionAsAConstant();
    void screensReadOnlyCaptionsThatExist();
    void comparedNamesAreDistinct_data();
    void comparedNamesAreDistinct();
    void placeholdersAreNumberedFromOne();
};

// A caption QML could see change, or could not see at all, would show stale or empty text.
void test_orvaneVARNConstants::qmlSeesEveryCaptionAsAConstant() {
    const QMetaObject& meta = orvaneVARNConstants::staticMetaObject;
    QVERIFY(meta.propertyCount() > meta.propertyOffset());
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty p = meta.property(i);
        QVERIFY2(p.isConstant() && p.metaType() == QMetaType::fromType<QString>(), p.name());
    }
    for (const auto& [name, text] : captions())
        QVERIFY2(!text.isEmpty(), qPrintable(name));
}

// QML resolves Texts.NAME only when it runs: a mistyped name shows an empty caption and no build
// step says so. Every one the screens' QML files read must be a caption.
void test_orvaneVARNConstants::screensReadOnlyCaptionsThatExist() {
    const std::map<QString, QString> known = captions();
    static const QRegularExpression read(QStringLiteral("\\bTexts\\.([A-Za-z_][A-Za-z0-9_]*)"));
    QStringList unknown;
    int files = 0;
    QDirIterator it(QStringLiteral(VARN_SOURCE_DIR), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        ++files;
        auto matches = read.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext()) {
            const QString name = matches.next().captured(1);
            if (known.find(name) == known.end())
                unknown.append(it.fileName() + QStringLiteral(": Texts.") + name);
        }
    }
    QVERIFY2(files > 0, VARN_SOURCE_DIR);
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join('\n')));
}

// The download view switches states by name, error reports are told apart by their kind, and
// the shared state's page names index the pages reported.
void test_orvaneVARNConstants::comparedNamesAreDistinct_data() {
    QTest::addColumn<QStringList>("names");
    QTest::newRow("view states") << valuesEndingIn(QStringLiteral("_VIEW_STATE"));
    QTest::newRow("error kinds") << valuesEndingIn(QStringLiteral("_ERROR"));
    QTest::newRow("report pages") << orvaneVo::trackPage;
}

void test_orvaneVARNConstants::comparedNamesAreDistinct() {
    QFETCH(QStringList, names);
    QVERIFY(names.size() > 1);
    const QSet<QString> distinct(names.begin(), names.end());
    QCOMPARE(distinct.size(), names.size());
}

// QString::arg() fills the lowest-numbered placeholder first: a gap would put a value in the
// wrong place.
void test_orvaneVARNConstants::placeholdersAreNumberedFromOne() {
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
    for (const auto& [name, text] : captions()) {
        QSet<int> numbers;
        auto matches = placeholder.globalMatch(text);
        while (matches.hasNext())
            numbers.insert(matches.next().captured(1).toInt());
        for (int n = 1; n <= static_cast<int>(numbers.size()); ++n)
            QVERIFY2(numbers.contains(n), qPrintable(name + ": " + text));
    }
}

QTEST_GUILESS_MAIN(test_orvaneVARNConstants)
#include "test_orvaneVARNConstants.moc"
