#pragma once

#include <QString>

namespace varn::update {

// The addresses the update check fetches: the remote document and the package.
struct UpdateAddress {
    // Only https addresses with a host are fetched.
    static bool isHttps(const QString& address);
    // The address with a random whole number from 0 to 999 as an extra query, so that no cache
    // on the way answers with an older copy: "?N", or "&N" when it has a query already (a
    // fragment stays last).
    static QString withCacheBuster(const QString& address, int number);
    static QString withCacheBuster(const QString& address);
};

} // namespace varn::update
