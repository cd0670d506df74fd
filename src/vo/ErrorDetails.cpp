/*
 * Collects the details of a navigation or a download as named values, which can be had as a list
 * of keys, a variant map or JSON. navigation() and download() start a builder, its setters return
 * that same builder for chaining, and build() turns the collected values into an ErrorDetails.
 */
#include "vo/ErrorDetails.h"

#include "vo/DateText.h"
#include "vo/orvaneVARNConstants.h"

#include <QJsonValue>

namespace varn::vo {

// The builder is returned by value while its setters return references, so a chain on it should
// end in build() within one expression; a kept reference to the temporary would dangle.
ErrorDetails::NavigationBuilder ErrorDetails::navigation(const QString& onPage) {
    return NavigationBuilder(onPage);
}

ErrorDetails::DownloadBuilder ErrorDetails::download(const QString& onPage) {
    return DownloadBuilder(onPage);
}

QStringList ErrorDetails::keys() const {
    QStringList names;
    for (const auto& [name, value] : m_fields)
        names.append(name);
    return names;
}

QVariantMap ErrorDetails::toVariantMap() const {
    QVariantMap map;
    // A QVariantMap sorts by key, so the order of m_fields is lost here; keys() keeps it.
    for (const auto& [name, value] : m_fields)
        map.insert(name, value);
    return map;
}

QJsonObject ErrorDetails::toJsonObject() const {
    QJsonObject object;
    for (const auto& [name, value] : m_fields) {
        // Dates are singled out because DateText::format() gives them their text form. It throws
        // on an invalid date, so validity is tested first and an invalid one becomes null.
        if (value.typeId() != QMetaType::QDateTime)
            object.insert(name, QJsonValue::fromVariant(value));
        else if (value.toDateTime().isValid())
            object.insert(name, DateText::format(value.toDateTime()));
        else
            object.insert(name, QJsonValue::Null);
    }
    return object;
}

ErrorDetails::NavigationBuilder& ErrorDetails::NavigationBuilder::from(const QString& viewState) {
    m_from = viewState;
    return *this;
}

ErrorDetails::NavigationBuilder& ErrorDetails::NavigationBuilder::to(const QString& viewState) {
    m_to = viewState;
    return *this;
}

ErrorDetails ErrorDetails::NavigationBuilder::build() const {
    return ErrorDetails({{FROM, m_from}, {TO, m_to}, {ON_PAGE, m_onPage}});
}

// The file name starts as NA_LABEL, so details built without a call to fileName() still carry a
// value for it.
ErrorDetails::DownloadBuilder::DownloadBuilder(const QString& onPage)
    : m_onPage(onPage), m_fileName(orvaneVARNConstants::NA_LABEL) {}

ErrorDetails::DownloadBuilder& ErrorDetails::DownloadBuilder::isOld(bool resumed) {
    m_isOld = resumed;
    return *this;
}

ErrorDetails::DownloadBuilder& ErrorDetails::DownloadBuilder::fileName(const QString& name) {
    m_fileName = name;
    return *this;
}

ErrorDetails::DownloadBuilder& ErrorDetails::DownloadBuilder::fileURL(const QString& decodedUrl) {
    m_fileURL = decodedUrl;
    return *this;
}

ErrorDetails::DownloadBuilder& ErrorDetails::DownloadBuilder::success(bool done) {
    m_success = done;
    return *this;
}

// Both overloads write the same member, so the last call counts.
ErrorDetails::DownloadBuilder& ErrorDetails::DownloadBuilder::success(int done) {
    m_success = done;
    return *this;
}

ErrorDetails::DownloadBuilder& ErrorDetails::DownloadBuilder::date(const QDateTime& stamped) {
    m_date = stamped;
    return *this;
}

ErrorDetails ErrorDetails::DownloadBuilder::build() const {
    return ErrorDetails({{ON_PAGE, m_onPage},
                         {IS_OLD, m_isOld},
                         {FILE_NAME, m_fileName},
                         {FILE_URL, m_fileURL},
                         {SUCCESS, m_success},
                         {DATE, m_date}});
}

} // namespace varn::vo
