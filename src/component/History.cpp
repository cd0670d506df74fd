/*
 * Keeps a picked record, its three detail texts and a short notice in step with a grid that can
 * change at any time. User picks and grid signals both end in refreshSelection, which finds the
 * record's row again and signals only when the row number or a shown text differs. Button clicks
 * arrive by name and become either signals for the screen or direct work on the database manager
 * and the clipboard. Clearing the table does not touch the selection here; that ends when the grid
 * reports its rows gone.
 */
#include "component/History.h"

#include "platform/VarnError.h"
#include "tables/TableKeys.h"
#include "tables/VARNDBManager.h"
#include "utils/mobileUtils/Clipboard.h"
#include "vo/DateText.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QLoggingCategory>

namespace varn::ui {

Q_LOGGING_CATEGORY(historyLog, "History")

History::History(QObject* parent) : QObject(parent) {
    // dbdata is assigned again after every change of the history table and replaced by the
    // database layer's list when the database has been loaded; the grid shows whichever it is.
    connect(&vo::orvaneVo::instance(), &vo::orvaneVo::dbdataChanged, this, &History::followHistory);
    // These are the signals sent after a change, so refreshSelection looks at the rows as they now
    // stand. They are connected before the first setSource, whose reset therefore already passes
    // through it.
    connect(&m_grid, &QAbstractItemModel::rowsInserted, this, &History::refreshSelection);
    connect(&m_grid, &QAbstractItemModel::rowsRemoved, this, &History::refreshSelection);
    connect(&m_grid, &QAbstractItemModel::modelReset, this, &History::refreshSelection);
    connect(&m_grid, &QAbstractItemModel::dataChanged, this, &History::refreshSelection);
    m_grid.setSource(vo::orvaneVo::instance().dbdata());
}

void History::followHistory() {
    db::TableListModel* list = vo::orvaneVo::instance().dbdata();
    // Setting the same list again would reset the grid and make its views rebuild for nothing.
    if (list != m_grid.source())
        m_grid.setSource(list);
}

void History::select(int index) {
    // An index outside the grid yields no record, which refreshSelection turns into index -1 and
    // empty details.
    m_selected = m_grid.record(index);
    refreshSelection();
}

void History::refreshSelection() {
    const int index = m_selected ? m_grid.rowOf(*m_selected) : -1;
    if (index < 0)
        m_selected.reset();
    else
        m_selected = m_grid.record(index); // a replaced row is the new record of that id
    const QStringList shown{selectedFileName(), selectedDate(), selectedUrl()};
    // With row 3 selected, a row inserted above moves the record to 4, so this signals although
    // the texts are equal. Picking the selected row again changes nothing, and the notice stays.
    if (index == m_selectedIndex && shown == m_shown)
        return;
    m_selectedIndex = index;
    m_shown = shown;
    setNotice(QString());
    emit selectionChanged();
}

// The three detail getters go through here, so the case without a selection is handled once.
QString History::selectedText(const QString& column) const {
    if (!m_selected)
        return {};
    const QVariant value = m_selected->value(column);
    return value.isValid() ? value.toString() : QString();
}

QString History::selectedFileName() const {
    return selectedText(keys::DOWNLOADED_FILE);
}

QString History::selectedDate() const {
    return vo::DateText::readable(selectedText(keys::DOWNLOAD_DATE));
}

QString History::selectedUrl() const {
    return selectedText(keys::DOWNLOAD_URL);
}

void History::buttonClickHandlers(const QString& id) {
    if (id == HOME_BUTTON)
        emit backRequested();
    else if (id == CLEAR_BUTTON)
        askToClear();
    else if (id == CONFIRM_CLEAR)
        clearHistory();
    else if (id == COPY_BUTTON)
        copyUrl();
    else if (id == BROWSE_BUTTON)
        browse();
}

void History::askToClear() {
    if (m_grid.rowCount() > 0)
        emit clearConfirmationRequested(m_grid.rowCount());
}

void History::setNotice(const QString& text) {
    if (text == m_notice)
        return;
    m_notice = text;
    emit noticeChanged();
}

void History::clearHistory() {
    try {
        VARNDBManager::instance().dropDownloadTable();
    } catch (const VarnError& e) {
        // No message: the grid is already empty and stays so until the next start.
        qCDebug(historyLog) << "clearing the history failed:" << e.message();
    }
}

void History::copyUrl() {
    if (!m_selected)
        return;
    Clipboard& clipboard = Clipboard::current();
    clipboard.clear();
    clipboard.setText(selectedUrl());
    setNotice(vo::orvaneVARNConstants::URL_COPIED_MSG);
}

void History::browse() {
    emit browseRequested(selectedFileName());
}

} // namespace varn::ui
