#pragma once

#include <QString>

namespace varn {

// How a URL is shown on a screen or a terminal line. Its credentials are masked first (from the
// URL as stored, so the parse sees its real delimiters). Then it is decoded for reading, but only
// where the result reads back as the same URL: an escape of a character that delimits a URL or
// its values (":/?#[]@!$&'()*+,;=" and "%"), of a control character or of a bidirectional
// control stays as typed, and so does a run of escapes that is not UTF-8. Characters that would
// act rather than show, held raw (older builds kept URLs decoded), are written as their %XX.
// What is kept and requested stays the URL as given; this is for the eyes only.
QString displayUrl(const QString& url);

} // namespace varn
