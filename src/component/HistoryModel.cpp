/*
 * Passes the rows of another list model on as its own, without storing them: counts, values and
 * records are read from the source at the moment of the call. What it does keep is the set of
 * connections to that source, which turn the source's change signals into this model's begin and
 * end calls. Changing the source drops the old connections and makes new ones inside a reset. For
 * display, roles are mapped to column keys and the text is made presentable on the way out.
 */
#include "component/HistoryModel.h"

#include "downloadManager/UrlDisplay.h"
#include "platform/PrintableText.h"
#include "tables/TableKeys.h"

namespace varn::ui {

namespace {

// Returns a reference, so the answer for an unknown role has to be a static string. The empty key
// tells data that there is no column.
const QString& columnOf(int role) {
    static const QString none;
    switch (role) {
    case HistoryModel::IdRole:
        return keys::ID;
    case Qt::DisplayRole:
    case HistoryModel::DownloadedFileRole:
        return keys::DOWNLOADED_FILE;
    case HistoryModel::DownloadUrlRole:
        return keys::DOWNLOAD_URL;
    case HistoryModel::DownloadSuccessRole:
        return keys::DOWNLOAD_SUCCESS;
    case HistoryModel::DownloadDateRole:
        return keys::DOWNLOAD_DATE;
    default:
        return none;
    }
}

} // namespace

HistoryModel::HistoryModel(QObject* parent) : QAbstractListModel(parent) {
    // A move or layout change of the source is turned into a reset, so these three signals cover
    // the ways the row count can change.
    connect(this, &QAbstractItemModel::rowsInserted, this, &HistoryModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &HistoryModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &HistoryModel::countChanged);
}

void HistoryModel::setSource(db::TableListModel* list) {
    // The switch happens between begin and end, so views drop their old indexes and read the new
    // rows only once the new source is in place.
    beginResetModel();
    follow(list);
    endResetModel();
}

void HistoryModel::follow(db::TableListModel* list) {
    // Without this, a list no longer shown would go on inserting and removing rows here, and
    // setting a list a second time would run each handler twice.
    for (const QMetaObject::Connection& c : std::as_const(m_watch))
        disconnect(c);
    m_watch.clear();
    m_source = list;
    // With no list there is nothing to connect; rowCount answers 0 and the surrounding reset tells
    // the views.
    if (list == nullptr)
        return;
    // The list's own rows are this model's rows: its structural signals are passed on as they
    // come, each pair around the list's change.
    m_watch << connect(list, &QAbstractItemModel::rowsAboutToBeInserted, this,
                       [this](const QModelIndex&, int first, int last) {
                           // Has to run before the list changes, because rowCount reads the list
                           // directly and views must hear of the insertion while the old count
                           // still holds.
                           beginInsertRows(QModelIndex(), first, last);
                       })
            << connect(list, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); })
            << connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                       [this](const QModelIndex&, int first, int last) {
                           beginRemoveRows(QModelIndex(), first, last);
                       })
            << connect(list, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); })
            << connect(list, &QAbstractItemModel::dataChanged, this,
                       [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                           // The indexes received belong to the source model, so only their row
                           // numbers are used to make indexes of this one. No roles are named,
                           // which means all of them may have changed.
                           emit dataChanged(index(topLeft.row()), index(bottomRight.row()));
                       })
            // A list that reorders or resets itself is shown anew.
            << connect(list, &QAbstractItemModel::modelAboutToBeReset, this,
                       [this] { beginResetModel(); })
            << connect(list, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); })
            << connect(list, &QAbstractItemModel::layoutAboutToBeChanged, this,
                       [this] { beginResetModel(); })
            << connect(list, &QAbstractItemModel::layoutChanged, this, [this] { endResetModel(); })
            << connect(list, &QAbstractItemModel::rowsAboutToBeMoved, this,
                       [this] { beginResetModel(); })
            << connect(list, &QAbstractItemModel::rowsMoved, this, [this] { endResetModel(); })
            << connect(list, &QObject::destroyed, this, [this] { setSource(nullptr); });
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() || !m_source ? 0 : m_source->count();
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        !m_source)
        return {};
    const QString& column = columnOf(role);
    if (column.isEmpty())
        return {};
    // The id leaves as its stored value, not as display text.
    if (role == IdRole)
        return m_source->valueAt(index.row(), column);
    // What the grid shows: text, whether the column was read back as a number or as text; a
    // URL with its credentials masked, and nothing that would break a line or turn the text
    // around (rows of older builds hold URLs decoded, and names as the server sent them).
    const QString text = m_source->textAt(index.row(), column);
    return role == DownloadUrlRole ? displayUrl(text) : platform::printable(text);
}

QHash<int, QByteArray> HistoryModel::roleNames() const {
    QHash<int, QByteArray> names;
    // Relies on the roles being consecutive, here 257 to 261 because Qt::UserRole is 256. A role
    // added between the ends also needs its case in columnOf, or its name in QML is empty.
    for (int role = IdRole; role <= DownloadDateRole; ++role)
        names.insert(role, columnOf(role).toUtf8());
    return names;
}

std::optional<db::Record> HistoryModel::record(int row) const {
    // Checked here because callers pass plain row numbers, among them the -1 that stands for no
    // selection.
    if (!m_source || row < 0 || row >= m_source->count())
        return std::nullopt;
    return m_source->at(row);
}

int HistoryModel::rowOf(const db::Record& record) const {
    if (!m_source)
        return -1;
    // The id is the second try: it finds the row again after its record was replaced by a newer
    // one, which is how a selection outlives an update.
    const int same = m_source->indexOf(record);
    return same >= 0 ? same : m_source->indexOfId(record.value(keys::ID));
}

} // namespace varn::ui
