// Every fixed text of the application against the text it must show, letter for letter. The
// expected column is typed from the product's text tables, independently of the constants, so a
// typo on either side fails here.
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QMetaProperty>
#include <QSet>
#include <QTest>

using varn::vo::orvaneVARNConstants;
using varn::vo::orvaneVo;

namespace {

// The struct has no constructor, so the CASE macro and the plain braced rows both fill the members
// by position. Swapping actual and expected here would still compile and would reverse their roles
// in every failure message.
struct TextCase {
    // Does three jobs: it is the row's tag in the test output, the property name that everyText()
    // looks up, and, when it contains "::", the mark of a text without a property. It points at a
    // string literal, so it stays valid after the row is gone.
    const char* name;
    QString actual;
    QString expected;
};

// Turns the identifier itself into the row name, so the name cannot drift from the constant it
// reads: CASE(HOME_TAB_LABEL, "Home") becomes {"HOME_TAB_LABEL",
// orvaneVARNConstants::HOME_TAB_LABEL, QStringLiteral("Home")}. TEXT must be a string literal, not
// a variable. Adjacent literals are joined, which lets long messages span lines, and a comma
// inside the quotes does not split the argument.
#define CASE(NAME, TEXT)                                                                           \
    TextCase {                                                                                     \
#NAME, orvaneVARNConstants::NAME, QStringLiteral(TEXT)                                     \
    }

// Builds the table anew on each call and feeds both tests, so one new row is checked for its text
// and for its property. The rows written without CASE are compared in C++ only. The page rows use
// value(i), which returns an empty string past the end, so a list that is too short fails as a
// mismatch instead of an out-of-range access; the size row catches a list that is too long.
QList<TextCase> captionCases() {
    return {
        CASE(HOME_TAB_LABEL, "Home"),
        CASE(DOWNLOAD_TAB_LABEL, "Download File"),
        CASE(HISTORY_TAB_LABEL, "History"),
        CASE(QUIT_TAB_LABEL, "Set in Background"),
        CASE(DOWNLOAD_TAB_MSG, "Press the button below, or the download arrow at the top, to "
                               "download a file."),
        CASE(LABEL_HEADER_TXT, "Download History"),
        CASE(CLEAR_BUTTON_LABEL, "Clear History"),
        CASE(COPY_BUTTON_LABEL, "Copy URL to clipboard"),
        CASE(FILE_NAME_LABEL, "File Name :"),
        CASE(DATE_LABEL, "Date : "),
        CASE(CONTINUE_BTN_LABEL, "Start"),
        CASE(HOME_INTRO_MSG,
             "VARN fetches a file in several parts at once and puts it together in your "
             "documents folder. Pause a download, save it for later and resume it, even after a "
             "restart."),
        CASE(BROWSE_BUTTON_LABEL, "Browse File"),
        CASE(HISTORY_EMPTY_MSG, "No downloads yet. Finished downloads appear here."),
        CASE(DOWNLOAD_ICON_LABEL, "Download"),
        CASE(UNAVAILABLE_LABEL, "unavailable"),
        CASE(CLEAR_HISTORY_CONFIRM_TITLE, "Clear the history?"),
        CASE(CLEAR_HISTORY_CONFIRM_MSG, "Every download leaves the history (%1 listed). The "
                                        "downloaded files stay where they are."),
        CASE(CLEAR_HISTORY_CONFIRM_BTN_LABEL, "Clear"),
        CASE(CANCEL_BTN_LABEL, "Cancel"),
        CASE(URL_COPIED_MSG, "URL copied to the clipboard."),
        CASE(DG_ID_LABEL, "Serial"),
        CASE(DG_FILE_LABEL, "File"),
        CASE(DG_FILEURL_LABEL, "File URL"),
        CASE(DG_STATUS_LABEL, "Downloaded"),
        CASE(DG_DATE_LABEL, "Date"),
        CASE(DG_URL_LABEL, "URL"),
        CASE(DG_SUCCESS_LABEL, "Success"),
        CASE(DG_NAME_LABEL, "Name"),
        CASE(DG_PROGRESS_LABEL, "Progress"),
        CASE(DOWNLOAD_URL_LABEL, "URL to Download"),
        CASE(DOWNLOAD_URL_TOOLTIP_LABEL, "Enter the file URL to be downloaded.."),
        CASE(SPLIT_INPART_LABEL, "Split into parts"),
        CASE(SPLIT_INPART_TOOLTIP_LABEL, "Number of chunks for this multipart download"),
        CASE(START_BTN_LABEL, "Start Download"),
        CASE(PAUSE_BTN_LABEL, "Pause Download"),
        CASE(RESUME_BTN_LABEL, "Resume Download"),
        CASE(SAVE_BTN_LABEL, "Save Download"),
        CASE(STOP_BTN_LABEL, "Stop Download"),
        CASE(OPEN_BTN_LABEL, "Browse Download"),
        CASE(NEW_DOWNLOAD_BTN_LABEL, "New Download"),
        CASE(ADD_QUEUE_BTN_LABEL, "+ a Queue"),
        CASE(VIEW_QUEUE_BTN_LABEL, "Existing Queue"),
        CASE(BACK_BTN_LABEL, "Back"),
        CASE(NA_LABEL, "NA"),
        CASE(OLD_DOWNLOAD_HEADER_MSG,
             "There is an intermediate download in progress. Select below button to resume "
             "download or skip to continue new download."),
        CASE(SKIPP_BTN_LABEL, "Skip for new Download"),
        CASE(DISCARD_BTN_LABEL, "Discard"),
        CASE(DISCARD_CONFIRM_TITLE, "Discard this download?"),
        CASE(DISCARD_CONFIRM_MSG,
             "%1. The bytes fetched so far are deleted; this cannot be undone."),
        CASE(URL_GONE_ALERT_MSG,
             "Please enter live url of the same file and press Resume Download button."),
        CASE(DOWNLOADER_TITLE, "Download From WEB"),
        CASE(URL_GONE_ALERT_TITLE, "Link not available"),
        CASE(URL_GONE_ALERT_OK_LABEL, "OK"),
        CASE(ADD_QUEUE_TITLE, "New Queue"),
        CASE(VIEW_QUEUE_TITLE, "Queues"),
        CASE(PROCESS_QUEUE_TITLE, "Queue Progress"),
        CASE(ADD_QUEUE_HEADER_LABEL, "Enter the Queue Name - "),
        CASE(ADD_QUEUE_URL_LABEL, "Enter the download URL -"),
        CASE(ADD_INQUEUE_LABEL, "+"),
        CASE(SAVE_QUEUE_LABEL, "Save Queue"),
        CASE(VIEW_QUEUE_HEADER_LABEL, "Select the download Queue - "),
        CASE(SELECT_QUEUE_PROMPT_LABEL, "Select Queue Name"),
        CASE(COUNT_LABEL, "Count"),
        CASE(PROCESS_QUEUE_BTN_LABEL, "Process Queue"),
        CASE(REPROCESS_QUEUE_BTN_LABEL, "Re-process Queue"),
        CASE(REMOVE_QUEUE_BTN_LABEL, "Remove Selected Queue"),
        CASE(PROCESS_QUEUE_HEADER_LABEL, "Processing Queue - "),
        CASE(PAUSE_QUEUE_BTN_LABEL, "Pause"),
        CASE(RESUME_QUEUE_BTN_LABEL, "Resume"),
        CASE(QUEUE_DONE_LABEL, "Every entry is downloaded."),
        CASE(QUEUE_PAUSED_LABEL, "Paused"),
        CASE(QUEUE_STOPPED_LABEL, "Not running"),
        CASE(QUEUE_LIST_EMPTY_MSG, "No queues yet. Make one with +\u00a0a\u00a0Queue."),
        CASE(QUEUE_ENTRIES_EMPTY_MSG, "No URLs in this queue yet."),
        CASE(ADD_QUEUE_URL_REFUSED_MSG, "Not added: "),
        CASE(QUEUE_STILL_RUNNING_MSG,
             "A queue is still downloading. Wait until it ends before you start another."),
        CASE(QUEUE_IN_USE_MSG, "This queue is being downloaded by another VARN process (varn-cli "
                               "or the app). Wait until that run ends, then process it again."),
        CASE(MESSAGE_POPUP_TITLE, "Message"),
        CASE(OK_BTN_LABEL, "OK"),
        CASE(BROWSE_POPUP_TITLE, "View File"),
        CASE(LAUNCH_FORM_MSG_START, " Press OK to remove this message and Press "),
        CASE(LAUNCH_FORM_MSG_END, " button to continue downloading content."),
        CASE(LAUNCH_QUEUED_MSG_START, " Press OK to remove this message. Your download request is "
                                      "Queued to process later. Press "),
        CASE(LAUNCH_QUEUED_MSG_MIDDLE, " button and select "),
        CASE(LAUNCH_NOT_QUEUED_MSG, "The download request could not be queued: "),
        CASE(LAUNCH_NOT_QUEUED_URL_LABEL, "Its URL: "),
        CASE(STORE_ERROR_MSG, "The database cannot be opened, so downloads are not recorded: "),
        CASE(DOWNLOADER_UI_VIEW_STATE, "downloaderUi"),
        CASE(OLD_DOWNLOAD_VIEW_STATE, "oldDownload"),
        CASE(ADD_QUEUE_VIEW_STATE, "addQueue"),
        CASE(VIEW_QUEUE_VIEW_STATE, "viewQueue"),
        CASE(PROCESS_QUEUE_VIEW_STATE, "processQueue"),
        CASE(NAVIGATION_ERROR, "NavigationError"),
        CASE(DOWNLOAD_START_ERROR, "DownloadStartError"),
        CASE(DOWNLOAD_PROGRESS_ERROR, "DownloadProgressError"),
        CASE(DOWNLOAD_COMPLETE_ERROR, "DownloadCompleteError"),
        CASE(DOWNLOAD_SAVE_ERROR, "DownloadSaveError"),
        CASE(DOWNLOAD_QUEUE_START_ERROR, "DownloadQueueStartError"),
        CASE(DOWNLOAD_QUEUE_PROGRESS_ERROR, "DownloadQueueProgressError"),
        CASE(DOWNLOAD_QUEUE_COMPLETE_ERROR, "DownloadQueueCompleteError"),
        CASE(DOWNLOAD_QUEUE_SAVE_ERROR, "DownloadQueueSaveError"),
        CASE(ERROR_LOG_TITLE, "Something went wrong"),
        CASE(ERROR_LOG_MSG, "May VARN send an error report so that the problem can be fixed?"),
        CASE(ERROR_LOG_SEND_BTN_LABEL, "Send report"),
        CASE(ERROR_LOG_DECLINE_BTN_LABEL, "Don't send"),
        CASE(ERROR_LOG_CLOSE_LABEL, "Close"),
        CASE(UPDATE_POPUP_TITLE, "New updates available !!"),
        CASE(UPDATE_DESCRIPTION_MSG,
             "%1 %2 is available; you have %3. Download it now? Once it is downloaded you can "
             "install it over this version."),
        CASE(UPDATE_DOWNLOAD_BTN_LABEL, "Download update"),
        CASE(UPDATE_LATER_BTN_LABEL, "Not now"),
        CASE(UPDATE_LAUNCH_BTN_LABEL, "Install update"),
        CASE(UPDATE_INSTALL_BTN_LABEL, "Done"),
        CASE(UPDATE_CLOSE_BTN_LABEL, "Close"),
        CASE(UPDATE_DOWNLOADING_MSG, "Downloading %1 ..."),
        CASE(UPDATE_RETRYING_MSG, "The connection dropped; trying again (%1 of %2) ..."),
        CASE(UPDATE_VERIFYING_MSG, "Checking the downloaded package ..."),
        CASE(UPDATE_READY_MSG,
             "%1 is downloaded. Press Install update to hand it to the system's installer."),
        CASE(UPDATE_LAUNCH_MSG, "Handing %1 to the system's installer ..."),
        CASE(UPDATE_NOT_TAKEN_MSG, "No program on this system took %1, so nothing was installed "
                                   "and VARN stays open. The package is in your documents folder."),
        CASE(UPDATE_CONNECTION_ERROR_MSG, "Not able to establish connection.. "),
        CASE(UPDATE_IO_ERROR_MSG, "Process terminated with id - "),
        CASE(UPDATE_NO_PACKAGE_MSG, "The server has no package at this address (HTTP %1)."),
        CASE(UPDATE_REFUSED_MSG, "The server refused to send the package (HTTP %1)."),
        CASE(UPDATE_NO_NETWORK_MSG, "No network is active."),
        CASE(UPDATE_CHECKSUM_ERROR_MSG,
             "The downloaded package does not match the checksum of the update document, so it "
             "was deleted and nothing will be installed."),
        CASE(UPDATE_CHANGED_ERROR_MSG,
             "The downloaded package has changed since it was checked, so it is not handed to "
             "the installer."),
        CASE(UPDATE_NOT_HTTPS_ERROR_MSG,
             "The package is to come from an address that is not https, so it is not downloaded "
             "and nothing will be installed."),
        // Page names of error reports and the update descriptor, kept by the shared state.
        {"orvaneVo::trackPage[0]", orvaneVo::trackPage.value(0), "VARN/Home"},
        {"orvaneVo::trackPage[1]", orvaneVo::trackPage.value(1), "VARN/Download"},
        {"orvaneVo::trackPage[2]", orvaneVo::trackPage.value(2), "VARN/QueuePorgress"},
        {"orvaneVo::trackPage[3]", orvaneVo::trackPage.value(3), "VARN/SetInBackground"},
        {"orvaneVo::trackPage size", QString::number(orvaneVo::trackPage.size()), "4"},
        {"orvaneVo::updateXml", orvaneVo::updateXml, "update/update-native.xml"},
    };
}

#undef CASE

} // namespace

// Qt Test finds the private slots by name and takes a slot ending in _data as the source of rows
// for the slot without that suffix, so the two must be renamed together. everyText() checks what
// the captions say, qmlSeesExactlyTheCaptions() which of them exist.
class test_orvaneVARNConstants : public QObject {
    Q_OBJECT

private slots:
    // Runs once before everyText(), whose body then runs once per row, so a wrong text fails its
    // own row and the remaining rows are still checked.
    void everyText_data();
    void everyText();
    void qmlSeesExactlyTheCaptions();
};

void test_orvaneVARNConstants::everyText_data() {
    // Column names and types are a contract with QFETCH in everyText(), which finds a column by
    // the name of its variable. Renaming one side alone still compiles and fails only at run time.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    // The name becomes the row tag, so a failure points at the constant and everyText() gets the
    // name back without a third column.
    for (const auto& c : captionCases())
        QTest::newRow(c.name) << c.actual << c.expected;
}

// The C++ constant and the property that QML reads must both carry the text.
void test_orvaneVARNConstants::everyText() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    // On a mismatch QCOMPARE returns from the slot, so a wrong constant is reported once and the
    // property is not read for that row.
    QCOMPARE(actual, expected);
    const char* name = QTest::currentDataTag();
    // For "orvaneVo::trackPage[0]" the slot ends here, because orvaneVARNConstants has no such
    // property; "HOME_TAB_LABEL" contains no "::" and goes on to the property check.
    if (QByteArray(name).contains("::"))
        return; // a text of another class, read in C++ only
    // Reading a property takes an object, unlike the static constants that captionCases() reads
    // through the class.
    orvaneVARNConstants constants;
    // The lookup goes by string through the meta-object, so a wrong name is not a compile error;
    // it gives an invalid QVariant.
    const QVariant property = constants.property(name);
    // Comes before the comparison because toString() on an invalid QVariant is just an empty
    // string. This way a missing property is reported as missing, with its name.
    QVERIFY2(property.isValid(), name);
    QCOMPARE(property.toString(), expected);
}

// A caption added to the class without a row here, or a row without a property, shows up.
void test_orvaneVARNConstants::qmlSeesExactlyTheCaptions() {
    // Sets make the order of rows and declarations irrelevant. A name listed twice collapses into
    // one entry, so a duplicate row goes unnoticed here.
    QSet<QString> expected;
    for (const auto& c : captionCases())
        if (!QByteArray(c.name).contains("::"))
            expected.insert(QString::fromLatin1(c.name));
    QSet<QString> exposed;
    const QMetaObject& meta = orvaneVARNConstants::staticMetaObject;
    // Starting at propertyOffset() skips inherited properties such as QObject's objectName, which
    // has no row and would make the two sets differ. propertyCount() includes the inherited ones,
    // so it is the right end for these absolute indexes.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        // A CONSTANT property tells QML that the value does not change, so bindings need no notify
        // signal. A caption declared without the flag fails here even when its text is right.
        QVERIFY(meta.property(i).isConstant());
        exposed.insert(QString::fromLatin1(meta.property(i).name()));
    }
    QCOMPARE(exposed, expected);
}

// Supplies a main() with a QCoreApplication, so the test needs no display. The moc file has to be
// included after the class because a Q_OBJECT class defined in a .cpp file gets its meta-object
// code that way.
QTEST_GUILESS_MAIN(test_orvaneVARNConstants)
#include "test_orvaneVARNConstants.moc"
