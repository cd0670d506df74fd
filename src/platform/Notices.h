#pragma once

#include <QString>
#include <functional>

namespace varn::platform {

// What the user must hear about that is neither a failure of the command nor progress: a file
// of ours whose mode was tightened, a download cut short that cannot be recovered and what was
// left in place. The front end decides where it goes (varn-cli: a "varn-cli:" line on stderr);
// until it does, each notice is a warning line of the category "varn.notice". Callable from any
// thread.
class Notices {
public:
    using Sink = std::function<void(const QString& text)>;

    static void say(const QString& text);
    // An empty sink brings back the log line.
    static void setSink(Sink sink);
};

} // namespace varn::platform
