/*
 * Keeps the password in the desktop keychain through QtKeychain jobs, each waited for in a nested
 * event loop bounded by m_waitMs, and falls back to MemorySecretStore once the keychain fails.
 * m_backend starts Unknown, becomes Available on a working answer, and becomes Unavailable on a
 * timeout or error. Once it is Unavailable, reads, writes and deletes skip the keychain and use
 * memory for the rest of this object's life. Persistent() reads only to learn which case holds.
 */
#include "platform/qt/qtsecretstore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdlib>

#include "core/settings.h"

namespace velmora {

QtSecretStore::QtSecretStore(int waitMs, QString service, QString key)
    : m_waitMs(waitMs), m_service(std::move(service)), m_key(std::move(key)) {}

QtSecretStore::Result QtSecretStore::Run(QKeychain::Job* job) const {
    Result result;
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // never a password in a plain file
    job->setKey(m_key);
    QEventLoop loop;
    // Owns the connections: once it is gone, a job that answers too late reaches nobody (and
    // still deletes itself).
    QObject context;
    // The lambda captures result and loop by reference; destroying context on return cuts the
    // connection, so a late answer never writes into a stack frame that is gone.
    QObject::connect(job, &QKeychain::Job::finished, &context, [&](QKeychain::Job* done) {
        result.answered = true;
        result.error = done->error();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            result.text = read->textData().toStdString();
        loop.quit();
    });
    // The timeout quits the loop with answered still false, which the callers count as no
    // keychain.
    QTimer::singleShot(m_waitMs, &context, [&loop] { loop.quit(); });
    job->start();
    // A job that finished inside start() has already set answered, and quit() before exec() would
    // not end the loop, so it would wait out the whole timeout. Excluding user input keeps clicks
    // and keys from being handled during the wait.
    if (!result.answered) loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

QtSecretStore::Result QtSecretStore::ReadFromBackend() const {
    if (m_backend == Backend::Unavailable) return {};
    Result result = Run(new QKeychain::ReadPasswordJob(m_service));
    // EntryNotFound still counts as a working keychain: it answered, it just holds no password
    // yet.
    const bool works = result.answered && (result.error == QKeychain::NoError ||
                                           result.error == QKeychain::EntryNotFound);
    m_backend = works ? Backend::Available : Backend::Unavailable;
    return result;
}

bool QtSecretStore::Persistent() const {
    if (m_backend == Backend::Unknown) ReadFromBackend();
    return m_backend == Backend::Available;
}

std::optional<std::string> QtSecretStore::ReadPassword() {
    const Result result = ReadFromBackend();
    if (m_backend != Backend::Available) return m_memory.ReadPassword();
    // With a working keychain, a missing entry reads as no password at all, not as an empty one.
    if (result.error == QKeychain::EntryNotFound) return std::nullopt;
    return result.text;
}

bool QtSecretStore::WritePassword(const std::string& password) {
    if (m_backend != Backend::Unavailable) {
        auto* job = new QKeychain::WritePasswordJob(m_service);
        job->setTextData(QString::fromStdString(password));
        const Result result = Run(job);
        if (result.answered && result.error == QKeychain::NoError) {
            m_backend = Backend::Available;
            return true;
        }
        m_backend = Backend::Unavailable;
    }
    // Kept for this run only; Persistent() now says so.
    return m_memory.WritePassword(password);
}

void QtSecretStore::DeletePassword() {
    m_memory.DeletePassword();
    if (m_backend == Backend::Unavailable) return;
    const Result result = Run(new QKeychain::DeletePasswordJob(m_service));
    const bool works = result.answered && (result.error == QKeychain::NoError ||
                                           result.error == QKeychain::EntryNotFound);
    // A failed delete only marks the keychain unavailable; the memory copy was already cleared
    // above.
    if (!works) m_backend = Backend::Unavailable;
}

std::unique_ptr<SecretStore> SecretStoreForThisRun(const SettingsStore& settings) {
    const char* password = std::getenv("VELMORA_PASSWORD");
    // A stored old password keeps the keychain even when VELMORA_PASSWORD is set.
    if (!password || settings.Read(settings::kOldPassword.section, settings::kOldPassword.key))
        return std::make_unique<QtSecretStore>();
    auto store = std::make_unique<MemorySecretStore>();
    (void)store->WritePassword(password);  // memory: cannot fail
    return store;
}

}  // namespace velmora
