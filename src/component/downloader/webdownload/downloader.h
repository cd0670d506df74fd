#pragma once

#include "session/SessionOutcome.h"
#include "utils/db/vo/Record.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace varn {

class DownloadSession;

// The download view's controller: the screen on which one file is downloaded and the frame of
// the queue screens. It holds every state the form and the prompt show and runs one download
// session at a time; the QML draws it, binds to its properties and hands every click to
// buttonClickHandlers by the control's objectName. Saving, resuming and the history record are
// the session's; this class decides what the screen says.
class downloader : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Downloader)
    Q_PROPERTY(QString viewState READ viewState NOTIFY viewStateChanged)
    Q_PROPERTY(QString urlText READ urlText WRITE setUrlText NOTIFY urlTextChanged)
    Q_PROPERTY(int nChunks READ nChunks WRITE setNChunks NOTIFY nChunksChanged)
    // Optional "ALGORITHM=HEX" (sha-256=...): the digest the file must have before it is named.
    Q_PROPERTY(QString checksumText READ checksumText WRITE setChecksumText NOTIFY checksumChanged)
    Q_PROPERTY(qreal trackWidth READ trackWidth WRITE setTrackWidth NOTIFY trackWidthChanged)
    Q_PROPERTY(qreal barWidth READ barWidth NOTIFY progressChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY progressChanged)
    Q_PROPERTY(QString speedText READ speedText NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString pauseCaption READ pauseCaption NOTIFY pauseCaptionChanged)
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY startEnabledChanged)
    Q_PROPERTY(bool isDownloading READ isDownloading NOTIFY isDownloadingChanged)
    Q_PROPERTY(bool isDownloaded READ isDownloaded NOTIFY isDownloadedChanged)
    Q_PROPERTY(bool btnEnabled READ btnEnabled WRITE setBtnEnabled NOTIFY btnEnabledChanged)
    // A running download that cannot be paused or saved (.rar) can still be stopped.
    Q_PROPERTY(bool stopEnabled READ stopEnabled NOTIFY isDownloadingChanged)
    // The saved download the prompt offers: its file, size and how far it got.
    Q_PROPERTY(QString savedSummary READ savedSummary NOTIFY savedSummaryChanged)
public:
    static constexpr int DEFAULT_PARTS = 4;
    static constexpr qreal BAR_HEIGHT = 25;

    explicit downloader(QObject* parent = nullptr);
    ~downloader() override;

    // The view that completed its creation last (null before, and again once it is gone).
    static downloader* instance() { return s_instance; }
    // True once a download view has completed its creation in this run. Unlike instance() it
    // is never cleared: start-up decides by it whether a launch URL fills the form or joins a
    // queue, also after the user has gone back to Home.
    static bool createdInThisRun() { return s_createdInThisRun; }
    // Tests that play several runs in one process begin each with no view created.
    static void forgetCreationForTests() { s_createdInThisRun = false; }
    // Switches the current view to the named state, resetting the form first.
    Q_INVOKABLE static void appState(const QString& state);
    Q_INVOKABLE void buttonClickHandlers(const QString& id);
    // Creation: a pending launch URL fills the form, a stored progress record opens the prompt.
    Q_INVOKABLE void completeCreation();
    // The kept view is shown again (Home, then the download button); a queue run's progress
    // screen stays while the run goes on.
    Q_INVOKABLE void reenter();
    Q_INVOKABLE void start();
    // The app is closing or going to the background: a running download is saved.
    Q_INVOKABLE void onClosing();

    const QString& viewState() const { return m_viewState; }
    const QString& urlText() const { return m_urlText; }
    void setUrlText(const QString& text);
    const QString& checksumText() const { return m_checksumText; }
    void setChecksumText(const QString& text);
    int nChunks() const { return m_nChunks; }
    void setNChunks(int n);
    qreal trackWidth() const { return m_trackWidth; }
    void setTrackWidth(qreal width);
    qreal barWidth() const { return m_barWidth; }
    const QString& percentText() const { return m_percentText; }
    const QString& speedText() const { return m_speedText; }
    const QString& statusText() const { return m_statusText; }
    const QString& pauseCaption() const { return m_pauseCaption; }
    bool startEnabled() const { return m_startEnabled; }
    bool isDownloading() const { return m_isDownloading; }
    bool isDownloaded() const { return m_isDownloaded; }
    bool btnEnabled() const { return m_btnEnabled; }
    bool stopEnabled() const;
    const QString& savedSummary() const { return m_savedSummary; }
    void setBtnEnabled(bool value);
    const QVariantMap& fileInfo() const { return m_fileInfo; }

signals:
    void viewStateChanged();
    void urlTextChanged();
    void checksumChanged();
    void nChunksChanged();
    void trackWidthChanged();
    void progressChanged();
    void statusTextChanged();
    void pauseCaptionChanged();
    void startEnabledChanged();
    void isDownloadingChanged();
    void isDownloadedChanged();
    void btnEnabledChanged();
    void savedSummaryChanged();
    // For the screen to open: the stream-gone alert, the start message, the file browser.
    void streamGoneAlert();
    void launchMessage(const QString& text);
    void browseRequested(const QString& fileName);
    void backRequested();
    // The prompt's "Discard": the screen asks whether the saved download `summary` is to go; yes
    // is confirmDiscard.
    void discardConfirmationRequested(const QString& summary);
    // The window is being closed while a download runs that cannot be saved (.rar): the screen
    // asks whether to stop it, losing what it fetched, and close; yes is confirmClose.
    void closeConfirmationRequested(const QString& fileName);
    // An error of a user action, for the error-report pop-up: kind, message, details.
    void errorReported(const QString& kind, const QString& message, const QVariantMap& details);

private:
    void setViewState(const QString& state);
    void resetForm();
    void showEntry();
    void offer(const std::optional<db::Record>& saved);
    static QString summaryOf(const db::Record& progressRecord);
    void setSavedSummary(const QString& text);
    void startResumed(const db::Record& record, const QString& typedUrl);
    void togglePause();
    void showHeld();
    void save();
    void stop();
    void resumeLast();
    void discardOffered();
    void newDownload();
    std::unique_ptr<DownloadSession> makeSession();
    void onProgress(qint64 loaded, qint64 total, double rate, qint64 secondsLeft);
    void onRetrying(int part, int attempt, int limit, const QString& reason, int delayMs);
    void onFinished(const SessionOutcome& outcome);
    void onDone(const SessionOutcome& outcome);
    void onSaveFailed(const QString& error);
    void onGone(const SessionOutcome& outcome);
    static QString goneReason(const SessionOutcome& outcome);
    void setSpeedText(const QString& text);
    void setDownloading(bool value);
    void setDownloaded(bool value);
    void setStartEnabled(bool value);
    void setPauseCaption(const QString& caption);
    void setStatus(const QString& text);
    void newFileInfo(const QString& url, const QVariant& success);
    void report(const QString& kind, const QString& message, bool isOld);
    void setProgress(qreal barWidth, const QString& percent);
    void listenToTheApp();
    bool askBeforeClosing();
    void stopAndQuit();
    void releaseExit();

    static inline downloader* s_instance = nullptr;
    static inline bool s_createdInThisRun = false;

    std::unique_ptr<DownloadSession> m_session;
    QString m_viewState;
    QString m_urlText;
    QString m_checksumText;
    int m_nChunks = DEFAULT_PARTS;
    qreal m_trackWidth = 0;
    qreal m_barWidth = 0;
    QString m_percentText = QStringLiteral("0 %");
    QString m_speedText;
    QString m_statusText;
    QString m_pauseCaption;
    QString m_savedSummary;
    bool m_startEnabled = true;
    bool m_isDownloading = false;
    bool m_isDownloaded = false;
    bool m_isOldDownload = false;
    bool m_btnEnabled = false;
    bool m_urlChanged = false;
    bool m_holdingExit = false;    // the app's exit waits for this download's assembly
    bool m_resumeOnReturn = false; // saved because the app went to the background
    QVariantMap m_fileInfo;
    std::optional<db::Record> m_oldRecord; // the progress record being resumed
    QVariant m_offeredId;                  // the id of the saved download the prompt offers
};

} // namespace varn
