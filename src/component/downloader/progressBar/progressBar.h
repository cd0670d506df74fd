#pragma once

#include "utils/db/vo/Record.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varn {

// One row of the queue progress screen: the bar of the entry at `rowIndex` of the screen's
// rows. Once built (startDownload) it hands its entry to the queue processor and starts it; it
// follows the processor's progress only from its own entry's start to its end, so at most one
// row follows at a time. A row built again for a run that goes on (the screen shown again) does
// not hand its entry twice: the running entry's row takes up its progress, and a row whose
// entry failed earlier in the run shows why again. A finished entry shows a full bar; one that
// could not be downloaded shows why. The bar is `ceil(trackWidth * loaded / total)` wide, 10
// while the size is unknown. `detailText` is the percentage, the speed and the time left while
// bytes flow ("42 % · 1.5 MiB/s · 0:11 left"), the percentage and "Paused" while paused, "100 %"
// once done.
class progressBar : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ProgressBarRow)
    Q_PROPERTY(int rowIndex READ rowIndex WRITE setRowIndex NOTIFY rowIndexChanged)
    Q_PROPERTY(qreal trackWidth READ trackWidth WRITE setTrackWidth NOTIFY trackWidthChanged)
    Q_PROPERTY(qreal barWidth READ barWidth NOTIFY barWidthChanged)
    Q_PROPERTY(QString url READ url NOTIFY rowIndexChanged)
    // The file the entry's URL names (entryName), shown above the URL.
    Q_PROPERTY(QString name READ name NOTIFY rowIndexChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusTextChanged)
    Q_PROPERTY(QString detailText READ detailText NOTIFY detailTextChanged)
public:
    explicit progressBar(QObject* parent = nullptr);

    Q_INVOKABLE void startDownload();
    // The grid released the row: its bar is emptied.
    Q_INVOKABLE void discard();

    int rowIndex() const { return m_rowIndex; }
    void setRowIndex(int index);
    qreal trackWidth() const { return m_trackWidth; }
    void setTrackWidth(qreal width);
    qreal barWidth() const;
    QString url() const;
    QString name() const;
    const QString& statusText() const { return m_statusText; }
    bool failed() const { return m_failed; }
    const QString& detailText() const { return m_detailText; }

signals:
    void rowIndexChanged();
    void trackWidthChanged();
    void barWidthChanged();
    void statusTextChanged();
    void detailTextChanged();

private:
    enum class Fill { Empty, Partial, Full };
    void onStarted(int position);
    void onProgress(qint64 loaded, qint64 total, double bytesPerSecond, qint64 secondsLeft);
    void takeUpRun();
    void showDetail();
    void onCompleted(int position);
    void onFailed(int position, const QString& why, bool kept);
    void unsubscribe();
    void setFill(Fill fill, qint64 loaded = 0, qint64 total = 0);
    void setStatus(const QString& text, bool failed);

    int m_rowIndex = -1;
    qreal m_trackWidth = 0;
    Fill m_fill = Fill::Empty;
    qint64 m_loaded = 0;
    qint64 m_total = 0;
    double m_rate = 0;
    qint64 m_secondsLeft = -1;
    QString m_detailText;
    QString m_statusText;
    bool m_failed = false;
    db::Record m_entry;
    QList<QMetaObject::Connection> m_following;
};

} // namespace varn
