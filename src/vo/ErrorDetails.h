#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace varn::vo {

// The details that go with an error report. A failed switch of sub-screens reports `from`, `to`
// and `onPage`; every other failure reports `onPage`, `isOld` and the running download's file
// info: `fileName`, `fileURL`, `success`, `date`. Each set comes from its own builder, so a report
// never mixes the two:
//
//     ErrorDetails::navigation(page).from(current).to(requested).build();
//     ErrorDetails::download(page).isOld(true).fileName(name).fileURL(url).success(0)
//         .date(stamped).build();
//
// A default-constructed object holds no field (the error service's "new empty object").
class ErrorDetails {
public:
    // Field names, letter for letter as reported.
    static inline const QString FROM = QStringLiteral("from");
    static inline const QString TO = QStringLiteral("to");
    static inline const QString ON_PAGE = QStringLiteral("onPage");
    static inline const QString IS_OLD = QStringLiteral("isOld");
    static inline const QString FILE_NAME = QStringLiteral("fileName");
    static inline const QString FILE_URL = QStringLiteral("fileURL");
    static inline const QString SUCCESS = QStringLiteral("success");
    static inline const QString DATE = QStringLiteral("date");

    class NavigationBuilder;
    class DownloadBuilder;
    static NavigationBuilder navigation(const QString& onPage);
    static DownloadBuilder download(const QString& onPage);

    ErrorDetails() = default;

    bool isEmpty() const { return m_fields.isEmpty(); }
    bool isNavigation() const { return !isEmpty() && m_fields.first().first == FROM; }
    // The fields in report order: from, to, onPage; or onPage, isOld, fileName, fileURL,
    // success, date. `success` is a boolean or a number, as the file info held it; `date` is a
    // date value, invalid when none was given.
    const QList<QPair<QString, QVariant>>& fields() const { return m_fields; }
    QStringList keys() const;
    // The same fields and values (a map orders its keys by itself).
    QVariantMap toVariantMap() const;
    // For the error service (it, too, orders keys by itself): `success` stays a boolean or a
    // number, `date` is in the date text form (DateText), or null when none was given.
    QJsonObject toJsonObject() const;

private:
    explicit ErrorDetails(QList<QPair<QString, QVariant>> fields) : m_fields(std::move(fields)) {}

    QList<QPair<QString, QVariant>> m_fields;
};

class ErrorDetails::NavigationBuilder {
public:
    NavigationBuilder& from(const QString& viewState);
    NavigationBuilder& to(const QString& viewState);
    ErrorDetails build() const;

private:
    friend class ErrorDetails;
    explicit NavigationBuilder(const QString& onPage) : m_onPage(onPage) {}

    QString m_onPage;
    QString m_from;
    QString m_to;
};

// Unset fields hold those of a fresh file info: not old, `fileName` "NA", no URL, `success`
// false, no date.
class ErrorDetails::DownloadBuilder {
public:
    DownloadBuilder& isOld(bool resumed);
    DownloadBuilder& fileName(const QString& name);
    DownloadBuilder& fileURL(const QString& decodedUrl);
    DownloadBuilder& success(bool done);
    DownloadBuilder& success(int done); // the download view's 0 and 1
    DownloadBuilder& date(const QDateTime& stamped);
    ErrorDetails build() const;

private:
    friend class ErrorDetails;
    explicit DownloadBuilder(const QString& onPage);

    QString m_onPage;
    bool m_isOld = false;
    QString m_fileName;
    QString m_fileURL;
    QVariant m_success{false};
    QDateTime m_date;
};

} // namespace varn::vo
