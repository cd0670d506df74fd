#include "Main.h"

#include "MainShell.h"
#include "VarnApplication.h"
#include "component/downloader/webdownload/downloader.h"
#include "platform/VarnError.h"
#include "platform/channel/InvocationChannel.h"
#include "tables/VARNDBManager.h"
#include "utils/analytics/OrvAnalyticsManager.h"
#include "utils/db/MissingRowError.h"
#include "utils/db/vo/TableListModel.h"
#include "utils/db/vo/ValueKind.h"
#include "utils/mobileUtils/OrientationManager.h"
#include "utils/mobileUtils/intents/LaunchArguments.h"
#include "utils/mobileUtils/intents/LaunchInbox.h"
#include "vo/DateText.h"
#include "vo/LaunchRequest.h"
#include "vo/QueueEntry.h"
#include "vo/QueueRecord.h"
#include "vo/orvaneVARNConstants.h"
#include "vo/orvaneVo.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <exception>
#include <utility>

namespace varn::ui {
namespace {

Q_LOGGING_CATEGORY(lcMain, "Main")

using vo::QueueRecord;
using Texts = vo::orvaneVARNConstants;

// Runs one step of start-up; whatever it throws is said and does not stop the next steps.
template <typename Step> void guarded(const char* what, Step&& step) {
    try {
        step();
    } catch (const std::exception& e) {
        qCWarning(lcMain, "%s failed: %s", what, e.what());
    } catch (...) {
        qCWarning(lcMain, "%s failed", what);
    }
}

} // namespace

Main::Services Main::Services::application() {
    Services services;
    services.startUpdateCheck = [](QObject* anchor) { ui::startUpdateCheck(anchor); };
    services.openStore = [] { return ui::openStore(); };
    services.sendInstallNotification = [] {
        // At most once per installation (a marker decides); with no address configured nothing
        // leaves the device.
        analytics::OrvAnalyticsManager::instance().sendAppInstallNotification(
            analytics::OrvAnalyticsManager::INSTALL_EVENT_NAME);
    };
    return services;
}

Main::Main(MainShell& shell, QStringList startArguments, Services services, QObject* parent)
    : QObject(parent), m_shell(shell), m_startArguments(std::move(startArguments)),
      m_services(std::move(services)) {
    // The download view takes a pending request for its form when it completes its creation;
    // URLs that waited behind that request are queued afterwards.
    connect(&vo::orvaneVo::instance(), &vo::orvaneVo::invokedObjectChanged, this,
            &Main::scheduleDeferred);
}

Main::~Main() {
    LaunchInbox::instance().unsubscribe();
}

void Main::applicationComplete(platform::InvocationChannel* invocations) {
    if (m_started)
        return;
    m_started = true;
    // 1. The display follows the device's orientation.
    guarded("Following the orientation",
            [&] { OrientationManager::instance().setAppStage(m_shell.displaySurface()); });
    // 2. The update check runs by itself from here; its failure keeps nothing else from running.
    guarded("The update check", [&] {
        if (m_services.startUpdateCheck)
            m_services.startUpdateCheck(m_shell.anchor());
    });
    // 3. The database. When it cannot be opened the app says so on screen and goes on: downloads
    //    still work, they are not recorded, and the file is left as it is.
    guarded("Opening the database", [&] {
        if (m_services.openStore)
            m_storeError = m_services.openStore();
    });
    if (!m_storeError.isEmpty())
        guarded("Saying that the database cannot be opened",
                [&] { m_shell.showStartupError(Texts::STORE_ERROR_MSG + m_storeError); });
    // 4. The install notification, on the first run of an installation.
    guarded("The install notification", [&] {
        if (m_services.sendInstallNotification)
            m_services.sendInstallNotification();
    });
    // 5. The download view over Home. The invocation that started the app comes first, as on the
    //    phone, where it arrives before the view has completed its creation: its URL is a
    //    request for the form that the view takes when it is made, and no queue is made for it.
    guarded("The start's own invocation", [&] {
        if (!m_startArguments.isEmpty())
            handleInitializationArgs(m_startArguments);
    });
    guarded("Showing the download view", [&] { m_shell.pushDownloadView(); });
    // 6. Invocations from now on, and those forwarded while the app was starting.
    if (invocations)
        invocations->subscribe([this](const QStringList& arguments, const Reply& reply) {
            // Nothing may cross the event loop: a failure ends this invocation only, and its
            // sender hears of it.
            bool handled = false;
            guarded("An invocation", [&] {
                handleInitializationArgs(arguments, reply);
                handled = true;
            });
            if (!handled)
                reply(QStringLiteral("the running VARN failed to handle it (its log says why)"));
        });
    // Android hands its intents (the one that started the app included) to the launch inbox.
    LaunchInbox::instance().subscribe(this, [this](const QStringList& arguments) {
        guarded("An intent", [&] { handleInitializationArgs(arguments); });
    });
    emit startupFinished();
}

void Main::handleInitializationArgs(const QStringList& arguments) {
    handleInitializationArgs(arguments, [](const QString&) {});
}

void Main::handleInitializationArgs(const QStringList& arguments, const Reply& reply) {
    const LaunchArguments request = LaunchArguments::read(arguments);
    if (request.kind == LaunchArguments::Kind::Help) {
        reply(QStringLiteral("the running VARN takes a URL, not --help"));
        return;
    }
    if (request.kind == LaunchArguments::Kind::Refused) {
        qCWarning(lcMain, "A launch request was refused: %s", qPrintable(request.reason));
        reply(request.reason);
        return;
    }
    vo::orvaneVo& state = vo::orvaneVo::instance();
    guarded("Bringing the window up", [&] { m_shell.bringUp(); });
    if (request.kind == LaunchArguments::Kind::None) {
        // As pending as the request itself.
        for (const Deferred& waiting : std::exchange(m_deferred, {}))
            waiting.reply(QStringLiteral("a later start without a URL set it aside"));
        state.setInvokedObject(std::nullopt);
        reply({});
        return;
    }
    if (!downloader::createdInThisRun()) {
        const auto pending = state.invokedObject();
        if (!pending) {
            state.setInvokedObject(vo::LaunchRequest::forDownloadForm(request.url));
            reply({});
        } else {
            m_deferred << Deferred{request.url, reply}; // once the view has taken the pending one
        }
        guarded("Showing the download view", [&] { m_shell.pushDownloadView(); });
        scheduleDeferred();
        return;
    }
    reply(queueUrl(request.url));
}

db::Record Main::getQueueObject(qint64 position, const QString& url, const db::Record& entries) {
    db::Record map = entries;
    map.set(QString::number(position), vo::QueueEntry::make(position, url).toVariant());
    return map;
}

QString Main::formMessage() {
    return Texts::LAUNCH_FORM_MSG_START + Texts::START_BTN_LABEL + Texts::LAUNCH_FORM_MSG_END;
}

QString Main::queuedMessage(const QString& queueName) {
    return Texts::LAUNCH_QUEUED_MSG_START + Texts::VIEW_QUEUE_BTN_LABEL +
           Texts::LAUNCH_QUEUED_MSG_MIDDLE + queueName;
}

QString Main::notQueuedMessage(const QString& url, const QString& error) {
    return Texts::LAUNCH_NOT_QUEUED_MSG + error + QLatin1Char('\n') +
           Texts::LAUNCH_NOT_QUEUED_URL_LABEL + url;
}

std::optional<db::Record> Main::linkedTemporaryQueue() const {
    const vo::orvaneVo& state = vo::orvaneVo::instance();
    const auto request = state.invokedObject();
    if (!request || !request->invokedQue())
        return std::nullopt;
    const QVariant id = request->invokedQue()->value(QueueRecord::ID);
    const db::TableListModel* queues = state.dbdownloadqueuedata();
    const int index = queues->indexOfId(id);
    if (index < 0)
        return std::nullopt; // removed from the queue list
    const db::Record queue = queues->at(index);
    // A finished queue, or one that the queue list has started (its run holds its entries),
    // takes no more URLs.
    if (queue.value(QueueRecord::QUEUE_SUCCESS).toBool())
        return std::nullopt;
    if (const auto running = state.executingQueueElement();
        running && db::Record::sameValue(running->value(QueueRecord::ID), id))
        return std::nullopt;
    return queue;
}

// Adds the URL to the temporary queue; the stored queue changes only once the table has the
// longer one: the entry goes into a new map (sharing the existing entries) of a copy of the
// record. Throws db::MissingRowError when another program removed the queue meanwhile.
void Main::appendToQueue(const db::Record& linked, const QString& url) {
    const qint64 count = QueueRecord::count(linked);
    db::Record entries;
    const db::Record old = QueueRecord::entryMap(linked);
    for (const QString& key : old.keys())
        entries.set(key, old.value(key));
    db::Record longer = linked.shallowCopy();
    longer.set(QueueRecord::QUEUE_URL, getQueueObject(count, url, entries).toVariant());
    longer.set(QueueRecord::QUEUE_COUNT, db::integerVariant(count + 1));
    VARNDBManager::instance().updateQueue(longer);
}

// A new temporary queue of the URL; returns the stored record.
db::Record Main::newTemporaryQueue(const QString& url) {
    const QDateTime now = QDateTime::currentDateTime();
    const db::Record queue =
        QueueRecord::make(TEMP_QUEUE_PREFIX + vo::DateText::format(now), QStringList{url}, now);
    VARNDBManager::instance().addQueue(queue);
    // The insert has appended the stored copy, with its id, as the last record.
    const db::TableListModel* queues = vo::orvaneVo::instance().dbdownloadqueuedata();
    if (queues->count() == 0)
        throw VarnError(QStringLiteral("The new queue is not in the queue list"));
    return queues->at(queues->count() - 1);
}

QString Main::queueUrl(const QString& url) {
    vo::orvaneVo& state = vo::orvaneVo::instance();
    QString queueName;
    QVariant queueId;
    try {
        // The temporary queue as stored now: varn-cli may have run, finished or removed it.
        VARNDBManager::instance().refresh();
        std::optional<db::Record> target = linkedTemporaryQueue();
        if (target) {
            try {
                appendToQueue(*target, url);
            } catch (const db::MissingRowError&) {
                target.reset(); // removed the moment before: a new queue takes the URL
            }
        }
        if (!target)
            target = newTemporaryQueue(url);
        queueName = target->value(QueueRecord::QUEUE_NAME).toString();
        queueId = target->value(QueueRecord::ID);
    } catch (const VarnError& e) {
        qCWarning(lcMain, "Queueing a launch URL failed: %s", qPrintable(e.message()));
        guarded("Saying that the URL was not queued",
                [&] { m_shell.showMessage(notQueuedMessage(url, e.message())); });
        return e.message();
    }
    // The link names the stored record (by its id, which later URLs look it up by).
    const db::TableListModel* queues = state.dbdownloadqueuedata();
    const int index = queues->indexOfId(queueId);
    if (index >= 0)
        state.setInvokedObject(vo::LaunchRequest::forQueue(queues->at(index)));
    guarded("Saying that the URL was queued",
            [&] { m_shell.showMessage(queuedMessage(queueName)); });
    return {};
}

void Main::scheduleDeferred() {
    if (m_deferred.isEmpty() || m_deferredScheduled)
        return;
    m_deferredScheduled = true;
    QMetaObject::invokeMethod(this, &Main::takeDeferred, Qt::QueuedConnection);
}

void Main::takeDeferred() {
    m_deferredScheduled = false;
    if (!downloader::createdInThisRun())
        return; // the view has not been made yet; its creation takes the pending request
    if (const auto pending = vo::orvaneVo::instance().invokedObject();
        pending && pending->invoked())
        return; // the view has not taken the first URL yet
    for (const Deferred& waiting : std::exchange(m_deferred, {}))
        waiting.reply(queueUrl(waiting.url));
}

} // namespace varn::ui
