#pragma once

#include "utils/db/vo/Record.h"
#include "utils/db/vo/TableListModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace varn::ui {

// The History grid's rows: a view of one table list of history records (the live dbdata of
// orvaneVo), in the list's order, with one role per column of the history table. Its roles are
// fixed, whatever the list has learned so far, so QML can bind to them before the first row
// exists. Every change of the list shows at once (inserts, removals, replaced rows, a clear); a
// new list, or none, resets the grid. Its texts are for the eyes: a URL shows decoded with its
// credentials masked (record() keeps the values as stored).
class HistoryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DownloadedFileRole,
        DownloadUrlRole,
        DownloadSuccessRole,
        DownloadDateRole,
    };

    explicit HistoryModel(QObject* parent = nullptr);

    // The list shown (not owned; nullptr shows no rows). Forgotten when it is destroyed.
    void setSource(db::TableListModel* list);
    db::TableListModel* source() const { return m_source; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }
    // The history record of a row, or nothing outside the grid.
    std::optional<db::Record> record(int row) const;
    // The row that holds record: this very record, else the row with its id; -1 when none does.
    int rowOf(const db::Record& record) const;

signals:
    void countChanged();

private:
    void follow(db::TableListModel* list);

    QPointer<db::TableListModel> m_source;
    QList<QMetaObject::Connection> m_watch;
};

} // namespace varn::ui
