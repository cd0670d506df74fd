#pragma once

#include "component/HistoryModel.h"
#include "utils/db/vo/Record.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace varn::ui {

// The History screen's controller: the grid of finished downloads (dataGrid, over dbdata of
// orvaneVo, which it follows when the list is assigned anew), the selected row and its details,
// and the screen's four buttons. The QML draws it and hands every click to buttonClickHandlers by
// the control's objectName.
//
// The selection follows its record, not its position: a row added or removed elsewhere keeps it,
// a replaced row (same id) keeps it, and a row that leaves the grid (the history cleared) ends
// it.
class History : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HistoryController)
    Q_PROPERTY(varn::ui::HistoryModel* dataGrid READ dataGrid CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE select NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedFileName READ selectedFileName NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedDate READ selectedDate NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedUrl READ selectedUrl NOTIFY selectionChanged)
    // What the last action did, for the line under the buttons ("URL copied ..."); a new
    // selection clears it.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    static inline const QString HOME_BUTTON = QStringLiteral("homeBtn");
    static inline const QString CLEAR_BUTTON = QStringLiteral("clearButton");
    // The confirmation that clearButton asks for.
    static inline const QString CONFIRM_CLEAR = QStringLiteral("confirmClear");
    static inline const QString COPY_BUTTON = QStringLiteral("openButton");
    static inline const QString BROWSE_BUTTON = QStringLiteral("browseButton");

    explicit History(QObject* parent = nullptr);

    HistoryModel* dataGrid() { return &m_grid; }
    int selectedIndex() const { return m_selectedIndex; }
    // Selects row index of the grid; anything outside the grid selects nothing (-1).
    void select(int index);
    bool hasSelection() const { return m_selected.has_value(); }
    // The selected record's downloaded_file, download_date (as DateText::readable shows it) and
    // download_url; empty without one.
    QString selectedFileName() const;
    QString selectedDate() const;
    QString selectedUrl() const;

    const QString& notice() const { return m_notice; }

    // The one click handler: homeBtn, clearButton, confirmClear, openButton, browseButton; other
    // names are ignored.
    Q_INVOKABLE void buttonClickHandlers(const QString& id);

    // clearButton: asks the screen to confirm (clearConfirmationRequested) when the history
    // lists anything; nothing is cleared yet.
    void askToClear();
    // confirmClear: drops the history table. A failure ends here without a message; the grid is
    // empty all the same (the list is emptied before the statement runs).
    void clearHistory();
    // openButton: empties the clipboard, puts the selected record's URL on it and says so
    // (notice); without a selection nothing happens and the clipboard keeps what it holds.
    void copyUrl();
    // browseButton: asks the screen to open the file browser on the documents folder with the
    // selected record's file selected (an empty name without a selection).
    void browse();

signals:
    void selectionChanged();
    void noticeChanged();
    // The screen asks whether the `rows` downloads are to leave the history; yes is
    // confirmClear.
    void clearConfirmationRequested(int rows);
    // homeBtn: back to the first view.
    void backRequested();
    // The screen opens the file browser over itself and, for a name, selects that file.
    void browseRequested(const QString& fileName);

private:
    void followHistory();
    void refreshSelection();
    QString selectedText(const QString& column) const;
    void setNotice(const QString& text);

    HistoryModel m_grid;
    std::optional<db::Record> m_selected;
    int m_selectedIndex = -1;
    // What the details showed last, to notify only on a change.
    QStringList m_shown;
    QString m_notice;
};

} // namespace varn::ui
