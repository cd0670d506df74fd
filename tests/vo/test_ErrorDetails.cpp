// The details of an error report: which fields each kind of report holds, their names letter for
// letter and in report order, and the kinds of their values in the map and in the JSON object.
#include "vo/ErrorDetails.h"

#include <QJsonValue>
#include <QTest>
#include <QTimeZone>

using varn::vo::ErrorDetails;

// Makes the type usable as a test data column and in QFETCH; it has to stand at global scope
// because it specializes a Qt template.
Q_DECLARE_METATYPE(ErrorDetails)

namespace {

const QString kPage = QStringLiteral("VARN/Home");
const QString kUrl = QStringLiteral("http://127.0.0.1/My File.bin");
// This moment and the text below it are the same date in two forms, the map holding the moment and
// the JSON object the text, so they must be changed together.
const QDateTime kStamped(QDate(2026, 12, 23), QTime(13, 5, 7), QTimeZone(0));
const QString kStampedText = QStringLiteral("Wed Dec 23 13:05:07 GMT+0000 2026");

// Equal values of equal kinds: QVariant's own == takes false for 0 and 1 for true.
QString typedDifference(const QVariantMap& got, const QVariantMap& expected) {
    // Returns an empty string when the maps agree, otherwise a description of the first
    // difference. QVariantMap sorts its keys, so this cannot tell their report order; fields()
    // compares that separately through keys().
    if (got.keys() != expected.keys())
        return QStringLiteral("keys %1").arg(got.keys().join(','));
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QVariant value = got.value(it.key());
        // The kinds are compared before the values, so a success of 0 does not pass for false.
        if (value.typeId() != it->typeId() || value != *it)
            return QStringLiteral("%1 is %2 (%3)")
                .arg(it.key(), value.toString(), QString::fromLatin1(value.typeName()));
    }
    return {};
}

} // namespace

// All kinds of report go through one check: each row builds its details and states the key order,
// the typed map and the JSON object expected from them.
class test_ErrorDetails : public QObject {
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
};

void test_ErrorDetails::fields_data() {
    QTest::addColumn<ErrorDetails>("details");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QJsonObject>("json");
    // The three download rows expect the same keys in this order, whichever of them the builder
    // was given.
    const QStringList fileKeys{"onPage", "isOld", "fileName", "fileURL", "success", "date"};

    QTest::newRow("navigation")
        << ErrorDetails::navigation(kPage).from("downloaderUi").to("addQueue").build()
        << QStringList{"from", "to", "onPage"}
        << QVariantMap{{"from", "downloaderUi"}, {"to", "addQueue"}, {"onPage", kPage}}
        << QJsonObject{{"from", "downloaderUi"}, {"to", "addQueue"}, {"onPage", kPage}};
    // Shows what the builder fills in by itself. The missing date is an invalid QDateTime in the
    // map but null in JSON, and the missing address is an empty string in both.
    QTest::newRow("new download, nothing given")
        << ErrorDetails::download(kPage).build() << fileKeys
        << QVariantMap{{"onPage", kPage},      {"isOld", false},   {"fileName", "NA"},
                       {"fileURL", QString()}, {"success", false}, {"date", QDateTime()}}
        << QJsonObject{{"onPage", kPage}, {"isOld", false},   {"fileName", "NA"},
                       {"fileURL", ""},   {"success", false}, {"date", QJsonValue::Null}};
    // Success is the number 0 here and must stay a number in both forms, while the row above has
    // false and the row below true.
    QTest::newRow("resumed download, paused")
        << ErrorDetails::download(kPage).isOld(true).fileURL(kUrl).success(0).date(kStamped).build()
        << fileKeys << QVariantMap{{"onPage", kPage}, {"isOld", true}, {"fileName", "NA"},
                                   {"fileURL", kUrl}, {"success", 0},  {"date", kStamped}}
        << QJsonObject{{"onPage", kPage}, {"isOld", true}, {"fileName", "NA"},
                       {"fileURL", kUrl}, {"success", 0},  {"date", kStampedText}};
    QTest::newRow("completed download")
        << ErrorDetails::download(kPage)
               .isOld(true)
               .fileName("My File.bin")
               .fileURL(kUrl)
               .success(true)
               .date(kStamped)
               .build()
        << fileKeys
        << QVariantMap{{"onPage", kPage}, {"isOld", true},   {"fileName", "My File.bin"},
                       {"fileURL", kUrl}, {"success", true}, {"date", kStamped}}
        << QJsonObject{{"onPage", kPage}, {"isOld", true},   {"fileName", "My File.bin"},
                       {"fileURL", kUrl}, {"success", true}, {"date", kStampedText}};
    // Details made without a builder hold no fields at all, unlike a download with nothing given,
    // which still has its six keys.
    QTest::newRow("empty") << ErrorDetails() << QStringList() << QVariantMap() << QJsonObject();
}

void test_ErrorDetails::fields() {
    QFETCH(ErrorDetails, details);
    QFETCH(QStringList, keys);
    QFETCH(QVariantMap, map);
    QFETCH(QJsonObject, json);
    QCOMPARE(details.keys(), keys);
    // A navigation report is known by its first key. For the empty row value(0) gives an empty
    // string, so false is expected there without a special case.
    QCOMPARE(details.isNavigation(), keys.value(0) == QStringLiteral("from"));
    QCOMPARE(details.isEmpty(), keys.isEmpty());
    // The difference is also the failure message, so it names the key, the value and the type that
    // were wrong.
    const QString difference = typedDifference(details.toVariantMap(), map);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // QJsonValue tells a boolean from a number.
    QCOMPARE(details.toJsonObject(), json);
}

QTEST_GUILESS_MAIN(test_ErrorDetails)
#include "test_ErrorDetails.moc"
