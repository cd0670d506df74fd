#pragma once

#include <QObject>
#include <QString>

// Declares one caption as a class-level constant (orvaneVARNConstants::NAME) and as a CONSTANT
// property of the same name, so C++ reads the constant directly and QML reads the property
// through the one singleton instance; the two can never hold different texts.
#define VARN_TEXT_CONSTANT(NAME, TEXT)                                                             \
public:                                                                                            \
    inline static const QString NAME = QStringLiteral(TEXT);                                       \
                                                                                                   \
private:                                                                                           \
    Q_PROPERTY(QString NAME READ read_##NAME CONSTANT)                                             \
    QString read_##NAME() const {                                                                  \
        return NAME;                                                                               \
    }

namespace varn::vo {

// Every caption and fixed message of the screens, the view-state names of the download view and
// the error kinds of error reports. The texts are shown letter for letter as written here, their
// blanks included; screens never type a caption of their own. Misspelt words of the original
// captions are corrected where a user reads them; object names and stored values keep theirs.
class orvaneVARNConstants : public QObject {
    Q_OBJECT

    // Screen names, Home and History.
    VARN_TEXT_CONSTANT(HOME_TAB_LABEL, "Home")
    VARN_TEXT_CONSTANT(DOWNLOAD_TAB_LABEL, "Download File")
    VARN_TEXT_CONSTANT(HISTORY_TAB_LABEL, "History")
    VARN_TEXT_CONSTANT(QUIT_TAB_LABEL, "Set in Background")
    // Home's hint: the action bar's download button is captioned as that tab (DOWNLOAD_ICON_LABEL).
    VARN_TEXT_CONSTANT(DOWNLOAD_TAB_MSG, "Click on Download tab to start downloading files.")
    VARN_TEXT_CONSTANT(LABEL_HEADER_TXT, "Download History")
    VARN_TEXT_CONSTANT(CLEAR_BUTTON_LABEL, "Clear History")
    VARN_TEXT_CONSTANT(COPY_BUTTON_LABEL, "Copy URL to clipboard")
    VARN_TEXT_CONSTANT(FILE_NAME_LABEL, "File Name :")
    VARN_TEXT_CONSTANT(DATE_LABEL, "Date : ")
    // Texts of our own for Home and History: Home's start button upright
    // (sideways it is START_BTN_LABEL), Home's first text area (the second shows
    // DOWNLOAD_TAB_MSG), History's browseButton and its empty grid, and the caption of Home's
    // download tab in the action bar (its history tab says HISTORY_TAB_LABEL, the home button
    // HOME_TAB_LABEL).
    VARN_TEXT_CONSTANT(CONTINUE_BTN_LABEL, "Start")
    VARN_TEXT_CONSTANT(HOME_INTRO_MSG,
                       "VARN fetches a file in several parts at once and puts it together in "
                       "your documents folder. Pause a download, save it for later and resume it, "
                       "even after a restart.")
    VARN_TEXT_CONSTANT(BROWSE_BUTTON_LABEL, "Browse File")
    VARN_TEXT_CONSTANT(HISTORY_EMPTY_MSG, "No downloads yet. Finished downloads appear here.")
    VARN_TEXT_CONSTANT(DOWNLOAD_ICON_LABEL, "Download")
    // What a screen reader adds to the name of a button that cannot act now.
    VARN_TEXT_CONSTANT(UNAVAILABLE_LABEL, "unavailable")
    // History asks before it clears (%1: how many downloads it lists) and says when it copied.
    VARN_TEXT_CONSTANT(CLEAR_HISTORY_CONFIRM_TITLE, "Clear the history?")
    VARN_TEXT_CONSTANT(CLEAR_HISTORY_CONFIRM_MSG,
                       "Every download leaves the history (%1 listed). The downloaded files stay "
                       "where they are.")
    VARN_TEXT_CONSTANT(CLEAR_HISTORY_CONFIRM_BTN_LABEL, "Clear")
    VARN_TEXT_CONSTANT(CANCEL_BTN_LABEL, "Cancel")
    VARN_TEXT_CONSTANT(URL_COPIED_MSG, "URL copied to the clipboard.")

    // Grid column headings.
    VARN_TEXT_CONSTANT(DG_ID_LABEL, "Serial")
    VARN_TEXT_CONSTANT(DG_FILE_LABEL, "File")
    VARN_TEXT_CONSTANT(DG_FILEURL_LABEL, "File URL")
    VARN_TEXT_CONSTANT(DG_STATUS_LABEL, "Downloaded")
    VARN_TEXT_CONSTANT(DG_DATE_LABEL, "Date")
    VARN_TEXT_CONSTANT(DG_URL_LABEL, "URL")
    VARN_TEXT_CONSTANT(DG_SUCCESS_LABEL, "Success")
    VARN_TEXT_CONSTANT(DG_NAME_LABEL, "Name")
    VARN_TEXT_CONSTANT(DG_PROGRESS_LABEL, "Progress")

    // Download form, interrupted-download prompt and stream-gone alert. The download view tells
    // pausing from resuming by comparing the pause button's caption with PAUSE_BTN_LABEL.
    VARN_TEXT_CONSTANT(DOWNLOAD_URL_LABEL, "URL to Download")
    VARN_TEXT_CONSTANT(DOWNLOAD_URL_TOOLTIP_LABEL, "Enter the file URL to be downloaded..")
    VARN_TEXT_CONSTANT(CHECKSUM_LABEL, "Checksum (optional)")
    VARN_TEXT_CONSTANT(CHECKSUM_TOOLTIP_LABEL, "sha-256=published digest (optional)")
    VARN_TEXT_CONSTANT(SPLIT_INPART_LABEL, "Split into parts")
    VARN_TEXT_CONSTANT(SPLIT_INPART_TOOLTIP_LABEL, "Number of chunks for this multipart download")
    VARN_TEXT_CONSTANT(START_BTN_LABEL, "Start Download")
    VARN_TEXT_CONSTANT(PAUSE_BTN_LABEL, "Pause Download")
    VARN_TEXT_CONSTANT(RESUME_BTN_LABEL, "Resume Download")
    VARN_TEXT_CONSTANT(SAVE_BTN_LABEL, "Save Download")
    // In place of SAVE_BTN_LABEL while a download runs that cannot be saved (.rar).
    VARN_TEXT_CONSTANT(STOP_BTN_LABEL, "Stop Download")
    VARN_TEXT_CONSTANT(OPEN_BTN_LABEL, "Browse Download")
    VARN_TEXT_CONSTANT(NEW_DOWNLOAD_BTN_LABEL, "New Download")
    VARN_TEXT_CONSTANT(ADD_QUEUE_BTN_LABEL, "+ a Queue")
    VARN_TEXT_CONSTANT(VIEW_QUEUE_BTN_LABEL, "Existing Queue")
    VARN_TEXT_CONSTANT(BACK_BTN_LABEL, "Back")
    VARN_TEXT_CONSTANT(NA_LABEL, "NA")
    VARN_TEXT_CONSTANT(OLD_DOWNLOAD_HEADER_MSG,
                       "There is an intermediate download in progress. Select below button to "
                       "resume download or skip to continue new download.")
    VARN_TEXT_CONSTANT(SKIPP_BTN_LABEL, "Skip for new Download")
    // The prompt's way to drop the saved download it offers, and the question it asks first
    // (%1: the download's name, size and progress).
    VARN_TEXT_CONSTANT(DISCARD_BTN_LABEL, "Discard")
    VARN_TEXT_CONSTANT(DISCARD_CONFIRM_TITLE, "Discard this download?")
    VARN_TEXT_CONSTANT(DISCARD_CONFIRM_MSG,
                       "%1. The bytes fetched so far are deleted; this cannot be undone.")
    // Asked when the window is closed while a .rar download runs (%1: its file name).
    VARN_TEXT_CONSTANT(CLOSE_CONFIRM_TITLE, "Close VARN and lose this download?")
    VARN_TEXT_CONSTANT(CLOSE_CONFIRM_MSG,
                       "%1 is a .rar download, which cannot be paused or saved: closing VARN "
                       "stops it and deletes what it fetched.")
    VARN_TEXT_CONSTANT(CLOSE_CONFIRM_BTN_LABEL, "Stop and close")
    VARN_TEXT_CONSTANT(URL_GONE_ALERT_MSG,
                       "Please enter live url of the same file and press Resume Download button.")
    // The download view's title, and the stream-gone alert's own title and button.
    VARN_TEXT_CONSTANT(DOWNLOADER_TITLE, "Download From WEB")
    VARN_TEXT_CONSTANT(URL_GONE_ALERT_TITLE, "Link not available")
    VARN_TEXT_CONSTANT(URL_GONE_ALERT_OK_LABEL, "Ok")
    // The download view's title on its queue screens (the form and the prompt show
    // DOWNLOADER_TITLE).
    VARN_TEXT_CONSTANT(ADD_QUEUE_TITLE, "New Queue")
    VARN_TEXT_CONSTANT(VIEW_QUEUE_TITLE, "Queues")
    VARN_TEXT_CONSTANT(PROCESS_QUEUE_TITLE, "Queue Progress")

    // Queue screens.
    VARN_TEXT_CONSTANT(ADD_QUEUE_HEADER_LABEL, "Enter the Queue Name - ")
    VARN_TEXT_CONSTANT(ADD_QUEUE_URL_LABEL, "Enter the download URL -")
    VARN_TEXT_CONSTANT(ADD_INQUEUE_LABEL, "+")
    // What a screen reader says for the "+" button.
    VARN_TEXT_CONSTANT(ADD_INQUEUE_ACCESSIBLE_NAME, "Add the URL to the queue")
    VARN_TEXT_CONSTANT(SAVE_QUEUE_LABEL, "Save Queue")
    VARN_TEXT_CONSTANT(VIEW_QUEUE_HEADER_LABEL, "Select the download Queue - ")
    VARN_TEXT_CONSTANT(SELECT_QUEUE_PROMPT_LABEL, "Select Queue Name")
    VARN_TEXT_CONSTANT(COUNT_LABEL, "Count")
    VARN_TEXT_CONSTANT(PROCESS_QUEUE_BTN_LABEL, "Process Queue")
    VARN_TEXT_CONSTANT(REPROCESS_QUEUE_BTN_LABEL, "Re-process Queue")
    VARN_TEXT_CONSTANT(REMOVE_QUEUE_BTN_LABEL, "Remove Selected Queue")
    VARN_TEXT_CONSTANT(PROCESS_QUEUE_HEADER_LABEL, "Processing Queue - ")
    // The queue progress screen's own buttons and states.
    VARN_TEXT_CONSTANT(PAUSE_QUEUE_BTN_LABEL, "Pause")
    VARN_TEXT_CONSTANT(RESUME_QUEUE_BTN_LABEL, "Resume")
    VARN_TEXT_CONSTANT(QUEUE_DONE_LABEL, "Every entry is downloaded.")
    VARN_TEXT_CONSTANT(QUEUE_PAUSED_LABEL, "Paused")
    VARN_TEXT_CONSTANT(QUEUE_STOPPED_LABEL, "Not running")
    // What the queue list and the queue editor show while they have nothing to list.
    VARN_TEXT_CONSTANT(QUEUE_LIST_EMPTY_MSG, "No queues yet. Make one with +\u00a0a\u00a0Queue.")
    VARN_TEXT_CONSTANT(QUEUE_ENTRIES_EMPTY_MSG, "No URLs in this queue yet.")
    // The queue editor's answer to a typed text that is not a URL it can queue; the reason
    // follows.
    VARN_TEXT_CONSTANT(ADD_QUEUE_URL_REFUSED_MSG, "Not added: ")
    // The queue list refuses to start a run while another one is still downloading.
    VARN_TEXT_CONSTANT(QUEUE_STILL_RUNNING_MSG,
                       "A queue is still downloading. Wait until it ends before you start another.")
    // The queue chosen is being run by another process (varn-cli, or another app).
    VARN_TEXT_CONSTANT(QUEUE_IN_USE_MSG,
                       "This queue is being downloaded by another VARN process (varn-cli or the "
                       "app). Wait until that run ends, then process it again.")

    // Message pop-up and file browser.
    VARN_TEXT_CONSTANT(MESSAGE_POPUP_TITLE, "Message.. !!")
    VARN_TEXT_CONSTANT(OK_BTN_LABEL, "Ok")
    VARN_TEXT_CONSTANT(BROWSE_POPUP_TITLE, "View File")

    // Launch requests and start-up: a URL handed to the app fills the form or joins a queue.
    VARN_TEXT_CONSTANT(LAUNCH_FORM_MSG_START, " Press Ok to remove this message and Press ")
    VARN_TEXT_CONSTANT(LAUNCH_FORM_MSG_END, " button to continue downloading content.")
    VARN_TEXT_CONSTANT(LAUNCH_QUEUED_MSG_START,
                       " Press Ok to remove this message. Your download request is Queued to "
                       "process later. Press ")
    VARN_TEXT_CONSTANT(LAUNCH_QUEUED_MSG_MIDDLE, " button and select ")
    VARN_TEXT_CONSTANT(LAUNCH_NOT_QUEUED_MSG, "The download request could not be queued: ")
    VARN_TEXT_CONSTANT(LAUNCH_NOT_QUEUED_URL_LABEL, "Its URL: ")
    VARN_TEXT_CONSTANT(STORE_ERROR_MSG,
                       "The database cannot be opened, so downloads are not recorded: ")

    // View states of the download view: the names its appState switches sub-screens by.
    VARN_TEXT_CONSTANT(DOWNLOADER_UI_VIEW_STATE, "downloaderUi")
    VARN_TEXT_CONSTANT(OLD_DOWNLOAD_VIEW_STATE, "oldDownload")
    VARN_TEXT_CONSTANT(ADD_QUEUE_VIEW_STATE, "addQueue")
    VARN_TEXT_CONSTANT(VIEW_QUEUE_VIEW_STATE, "viewQueue")
    VARN_TEXT_CONSTANT(PROCESS_QUEUE_VIEW_STATE, "processQueue")

    // Error kinds: the first argument of every error report.
    VARN_TEXT_CONSTANT(NAVIGATION_ERROR, "NavigationError")
    VARN_TEXT_CONSTANT(DOWNLOAD_START_ERROR, "DownloadStartError")
    VARN_TEXT_CONSTANT(DOWNLOAD_PROGRESS_ERROR, "DownloadProgressError")
    VARN_TEXT_CONSTANT(DOWNLOAD_COMPLETE_ERROR, "DownloadCompleteError")
    VARN_TEXT_CONSTANT(DOWNLOAD_SAVE_ERROR, "DownloadSaveError")
    VARN_TEXT_CONSTANT(DOWNLOAD_QUEUE_START_ERROR, "DownloadQueueStartError")
    VARN_TEXT_CONSTANT(DOWNLOAD_QUEUE_PROGRESS_ERROR, "DownloadQueueProgressError")
    VARN_TEXT_CONSTANT(DOWNLOAD_QUEUE_COMPLETE_ERROR, "DownloadQueueCompleteError")
    VARN_TEXT_CONSTANT(DOWNLOAD_QUEUE_SAVE_ERROR, "DownloadQueueSaveError")

    // Error-report pop-up: fixed texts, never the error's kind or message.
    VARN_TEXT_CONSTANT(ERROR_LOG_TITLE, "Something went wrong")
    VARN_TEXT_CONSTANT(ERROR_LOG_MSG,
                       "May VARN send an error report so that the problem can be fixed?")
    VARN_TEXT_CONSTANT(ERROR_LOG_SEND_BTN_LABEL, "Send report")
    VARN_TEXT_CONSTANT(ERROR_LOG_DECLINE_BTN_LABEL, "Don't send")
    VARN_TEXT_CONSTANT(ERROR_LOG_CLOSE_LABEL, "Close")

    // Update pop-up. %1, %2, ... are filled in by the pop-up (the app's name, versions, the
    // package's file name, an HTTP status).
    VARN_TEXT_CONSTANT(UPDATE_POPUP_TITLE, "New updates available !!")
    VARN_TEXT_CONSTANT(UPDATE_DESCRIPTION_MSG,
                       "%1 %2 is available; you have %3. Download it now? Once it is downloaded "
                       "you can install it over this version.")
    VARN_TEXT_CONSTANT(UPDATE_DOWNLOAD_BTN_LABEL, "Download update")
    VARN_TEXT_CONSTANT(UPDATE_LATER_BTN_LABEL, "Not now")
    VARN_TEXT_CONSTANT(UPDATE_LAUNCH_BTN_LABEL, "Install update")
    VARN_TEXT_CONSTANT(UPDATE_INSTALL_BTN_LABEL, "Done")
    VARN_TEXT_CONSTANT(UPDATE_CLOSE_BTN_LABEL, "Close")
    VARN_TEXT_CONSTANT(UPDATE_DOWNLOADING_MSG, "Downloading %1 ...")
    VARN_TEXT_CONSTANT(UPDATE_RETRYING_MSG, "The connection dropped; trying again (%1 of %2) ...")
    VARN_TEXT_CONSTANT(UPDATE_VERIFYING_MSG, "Checking the downloaded package ...")
    VARN_TEXT_CONSTANT(UPDATE_READY_MSG,
                       "%1 is downloaded. Press Install update to hand it to the system's "
                       "installer.")
    VARN_TEXT_CONSTANT(UPDATE_LAUNCH_MSG, "Handing %1 to the system's installer ...")
    VARN_TEXT_CONSTANT(UPDATE_NOT_TAKEN_MSG,
                       "No program on this system took %1, so nothing was installed and VARN "
                       "stays open. The package is in your documents folder.")
    VARN_TEXT_CONSTANT(UPDATE_CONNECTION_ERROR_MSG, "Not able to establish connection.. ")
    VARN_TEXT_CONSTANT(UPDATE_IO_ERROR_MSG, "Process terminated with id - ")
    VARN_TEXT_CONSTANT(UPDATE_NO_PACKAGE_MSG,
                       "The server has no package at this address (HTTP %1).")
    VARN_TEXT_CONSTANT(UPDATE_REFUSED_MSG, "The server refused to send the package (HTTP %1).")
    VARN_TEXT_CONSTANT(UPDATE_NO_NETWORK_MSG, "No network is active.")
    VARN_TEXT_CONSTANT(UPDATE_CHECKSUM_ERROR_MSG,
                       "The downloaded package does not match the checksum of the update "
                       "document, so it was deleted and nothing will be installed.")
    VARN_TEXT_CONSTANT(UPDATE_CHANGED_ERROR_MSG,
                       "The downloaded package has changed since it was checked, so it is not "
                       "handed to the installer.")
    VARN_TEXT_CONSTANT(UPDATE_NOT_HTTPS_ERROR_MSG,
                       "The package is to come from an address that is not https, so it is "
                       "not downloaded and nothing will be installed.")

    // The queue screens: the running queue, confirmations, and what each entry's row says.
    // %1 is a queue's name unless said otherwise.
    VARN_TEXT_CONSTANT(QUEUE_RUNNING_NAMED_MSG,
                       "The queue \"%1\" is still downloading. Wait until it ends, or stop it on "
                       "its progress screen (select it and press Show Progress), before you start "
                       "another.")
    VARN_TEXT_CONSTANT(QUEUE_GONE_MSG,
                       "The queue \"%1\" is no longer stored: another program removed it. "
                       "Nothing was done.")
    VARN_TEXT_CONSTANT(CONFIRM_REMOVE_BTN_LABEL, "Remove")
    VARN_TEXT_CONSTANT(CONFIRM_CANCEL_BTN_LABEL, "Cancel")
    VARN_TEXT_CONSTANT(REMOVE_QUEUE_CONFIRM_TITLE, "Remove this queue?")
    // %2: how many URLs it holds.
    VARN_TEXT_CONSTANT(REMOVE_QUEUE_CONFIRM_MSG,
                       "\"%1\" and its %2 URL(s) leave the list. Files already downloaded stay.")
    VARN_TEXT_CONSTANT(REMOVE_RUNNING_QUEUE_CONFIRM_MSG,
                       "\"%1\" is downloading now. Its run stops, the URL being downloaded is "
                       "saved for later, and the queue with its %2 URL(s) leaves the list. Files "
                       "already downloaded stay.")
    VARN_TEXT_CONSTANT(REMOVE_ENTRY_BTN_LABEL, "Remove URL")
    VARN_TEXT_CONSTANT(REMOVE_ENTRY_CONFIRM_TITLE, "Remove this URL?")
    // %1: the URL, %2: the queue's name.
    VARN_TEXT_CONSTANT(REMOVE_ENTRY_CONFIRM_MSG,
                       "%1 leaves the queue \"%2\". A file already downloaded from it stays.")
    VARN_TEXT_CONSTANT(ENTRY_GONE_MSG,
                       "This URL is no longer in the queue \"%1\": another program changed "
                       "the queue. Nothing was removed.")
    VARN_TEXT_CONSTANT(ENTRY_ONLY_ONE_MSG,
                       "This is the only URL of the queue \"%1\". Remove the queue instead.")
    VARN_TEXT_CONSTANT(ENTRY_REMOVE_RUNNING_MSG,
                       "The queue \"%1\" is being downloaded now. Stop its run first (Back on "
                       "its progress screen), then remove the URL.")
    VARN_TEXT_CONSTANT(ENTRY_DONE_LABEL, "Done")
    VARN_TEXT_CONSTANT(ENTRY_FAILED_LABEL, "Failed: ")
    VARN_TEXT_CONSTANT(ENTRY_WAITING_LABEL, "Not yet downloaded")
    VARN_TEXT_CONSTANT(ENTRY_TIME_LEFT_LABEL, " left")
    // The progress screen's way to the queue list while its run goes on, and the list's caption
    // of the process button on the queue being run.
    VARN_TEXT_CONSTANT(QUEUE_LIST_BTN_LABEL, "All Queues")
    VARN_TEXT_CONSTANT(SHOW_PROGRESS_BTN_LABEL, "Show Progress")

public:
    // Instances only exist to give QML its singleton; C++ reads the class-level constants.
    explicit orvaneVARNConstants(QObject* parent = nullptr);
};

} // namespace varn::vo

#undef VARN_TEXT_CONSTANT
