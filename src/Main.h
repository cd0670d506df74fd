#pragma once

#include "utils/db/vo/Record.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace varn::platform {
class InvocationChannel;
}

namespace varn::ui {

class MainShell;

// The application object: the start-up sequence, run once the application has been fully
// created, and the launch requests, through which other programs hand the app a URL (a second
// `varn URL` forwards its arguments to the running app, as another application would on the
// phone).
//
// Start-up, in order: (1) the display follows the device's orientation; (2) the update check
// starts; (3) the database opens (when it cannot, the app says so on screen, naming the file, and
// goes on: downloads still work, they are not recorded); (4) the install notification, on the
// first run of an installation; (5) the download view over Home; (6) invocations reach
// handleInitializationArgs. A failure of any step is said and does not keep the next ones from
// running. The invocation that started the app is taken at step 5, before the download view is
// made, as on the phone, where it arrives before the view has completed its creation: its URL
// fills the form and no queue is made. Invocations forwarded during start-up wait for step 6.
//
// An invocation (handleInitializationArgs) is checked as the command line is (LaunchArguments):
// one whose first argument is not an http or https URL with a host (an option, a word,
// another scheme) is refused with its reason and changes nothing. Otherwise:
// - no arguments: the pending launch request goes (invokedObject absent, and URLs waiting behind
//   a request for the form with it); the window comes up;
// - otherwise its first argument is the URL (the others are ignored), and the window comes up:
//   - while no download view has completed its creation in this run, the URL becomes the
//     request for the download form and the download view is shown, which takes the URL into
//     its form. A second URL that comes while that request waits is not dropped: it is queued
//     (below) as soon as the view has taken the first;
//   - once a download view has been created in this run (even if the user has gone back to
//     Home since), the URL joins this run's temporary queue: the queue that the link in
//     invokedObject names, found by its id. When there is no link (the first URL, or an
//     invocation without arguments came since), or that queue has been removed, has finished,
//     or has been started from the queue list, a new temporary queue is made for it
//     ("temp-" and the date text) and linked. A queue the user made is never touched. The
//     message over the current view names the queue. When the database refuses the queue, the
//     message says so and names the URL instead.
// The reply, when one is given, says how it ended: empty once the URL is in the form or stored
// in the queue (a URL that waits behind the form's request is answered once it is queued),
// otherwise why not (a refused invocation, a database that refused the queue, an invocation
// without arguments that set a waiting URL aside).
class Main : public QObject {
    Q_OBJECT
public:
    // What start-up calls in other parts; the app's own by default, fakes in tests.
    struct Services {
        std::function<void(QObject* anchor)> startUpdateCheck; // step 2
        std::function<QString()> openStore; // step 3: an error text naming the file, or empty
        std::function<void()> sendInstallNotification; // step 4
        static Services application();
    };

    static inline const QString TEMP_QUEUE_PREFIX = QStringLiteral("temp-");

    // `startArguments`: the arguments this process was started with, without the program's name.
    Main(MainShell& shell, QStringList startArguments, Services services = Services::application(),
         QObject* parent = nullptr);
    ~Main() override;

    // The start-up sequence; once (later calls do nothing). `invocations` may be null (no
    // channel: only the start's own arguments are handled).
    void applicationComplete(platform::InvocationChannel* invocations);
    bool hasStarted() const { return m_started; }
    // The error of step 3, empty when the database is open.
    const QString& storeError() const { return m_storeError; }

    // How an invocation ended: empty when it was taken, else why not.
    using Reply = std::function<void(const QString& refusal)>;
    void handleInitializationArgs(const QStringList& arguments);
    void handleInitializationArgs(const QStringList& arguments, const Reply& reply);

    // Adds a new queue entry for `url` at `position` (id position + 1, not done, dated now) to
    // the entry map `entries` and returns that same map.
    static db::Record getQueueObject(qint64 position, const QString& url,
                                     const db::Record& entries);

    // The messages of a launch request.
    static QString formMessage();
    static QString queuedMessage(const QString& queueName);
    static QString notQueuedMessage(const QString& url, const QString& error);

signals:
    // Start-up has run all six steps.
    void startupFinished();

private:
    // Empty once stored, else the reason (which the message on screen shows as well).
    QString queueUrl(const QString& url);
    std::optional<db::Record> linkedTemporaryQueue() const;
    static void appendToQueue(const db::Record& linked, const QString& url);
    static db::Record newTemporaryQueue(const QString& url);
    void scheduleDeferred();
    void takeDeferred();

    MainShell& m_shell;
    QStringList m_startArguments;
    Services m_services;
    bool m_started = false;
    bool m_deferredScheduled = false;
    QString m_storeError;
    // URLs that came while the first one waited for the download view, with their replies.
    struct Deferred {
        QString url;
        Reply reply;
    };
    QList<Deferred> m_deferred;
};

} // namespace varn::ui
