/*
 * Owns a thread whose event loop runs closures against one CurlMulti: post() queues them and
 * returns, while run() blocks until they are done. Teardown goes through run() as well, so the
 * multi is freed on the thread that used it before that thread ends.
 */
#include "platform/IoThread.h"

#include "platform/CurlMulti.h"

#include <QCoreApplication>
#include <QThread>
#include <curl/curl.h>
#include <openssl/crypto.h>

#include <mutex>

namespace varn::platform {
namespace {

bool g_shutDown = false;

} // namespace

IoThread::IoThread() {
    static std::once_flag curlInit;
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("varn-io"));
    m_multi = std::make_unique<CurlMulti>();
    m_multi->moveToThread(m_thread.get());
    m_thread->start();
    qAddPostRoutine(&IoThread::shutdown);
}

IoThread::~IoThread() {
    // This needs the event loop still turning, so it must come before quit().
    run([this](CurlMulti&) {
        m_multi.reset();
        // OpenSSL keeps per-thread state (error queue, caches) for the thread that ran TLS;
        // freed here, on that thread, before it ends.
        OPENSSL_thread_stop();
    });
    m_stopped = true;
    m_thread->quit();
    m_thread->wait();
}

void IoThread::shutdown() {
    g_shutDown = true;
    release();
}

bool IoThread::isShutDown() {
    return g_shutDown;
}

void IoThread::post(std::function<void(CurlMulti&)> work) {
    CurlMulti* multi = m_multi.get();
    QMetaObject::invokeMethod(
        multi, [multi, work = std::move(work)] { work(*multi); }, Qt::QueuedConnection);
}

void IoThread::run(const std::function<void(CurlMulti&)>& work) {
    if (m_stopped)
        return;
    CurlMulti* multi = m_multi.get();
    // A blocking call queued to the current thread would wait for itself forever, so work already
    // on the I/O thread runs inline.
    if (QThread::currentThread() == m_thread.get()) {
        work(*multi);
        return;
    }
    // Capturing `work` by reference holds only because the caller waits here; post() returns at
    // once and must move it.
    QMetaObject::invokeMethod(
        multi, [multi, &work] { work(*multi); }, Qt::BlockingQueuedConnection);
}

} // namespace varn::platform
