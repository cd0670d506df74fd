#pragma once

#include <QString>
#include <stdexcept>

namespace varn {

// The one exception type of the project. Synchronous operations (a database statement, taking a
// download's state) throw it with a message fit to show; every slot that calls them catches it,
// because no exception may cross the Qt event loop.
class VarnError : public std::runtime_error {
public:
    explicit VarnError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace varn
