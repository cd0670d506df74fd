/*
 * Learns the kinds of a table's columns from its create statement and swaps the type words that
 * need an engine name. fromCreateStatement finds the outer parentheses, splits the text between
 * them into definitions, matches each against a column pattern and joins them again. After the
 * opening parenthesis, brackets and commas in quoted text do not count.
 */
#include "utils/db/TableSchema.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace varn::db {
namespace {

struct TypeMapping {
    const char* declared;
    const char* engine; // nullptr: the word stays as written
    TableSchema::Kind kind;
};

constexpr TypeMapping kMappings[] = {
    {"int", "INTEGER", TableSchema::Kind::Integer},
    {"integer", nullptr, TableSchema::Kind::Integer},
    {"string", "TEXT", TableSchema::Kind::Text},
    {"text", nullptr, TableSchema::Kind::Text},
    {"varchar", nullptr, TableSchema::Kind::Text},
    {"object", "TEXT", TableSchema::Kind::Object},
    {"boolean", "INTEGER", TableSchema::Kind::Boolean},
};

// Asked about the name as well as the type: in "CONSTRAINT text CHECK (...)" the second word would
// otherwise pass for a column type. A quoted "check" still has its quotes here, so it stays a
// column name.
bool isConstraintWord(const QString& word) {
    static const QSet<QString> words{"CONSTRAINT", "PRIMARY", "UNIQUE",  "CHECK",   "FOREIGN",
                                     "NOT",        "NULL",    "DEFAULT", "COLLATE", "REFERENCES"};
    return words.contains(word.toUpper());
}

// Tracks quoted text (strings and quoted names) while scanning a statement: true when `c`
// opens, closes or lies inside a quotation, which `quote` remembers between calls.
bool inQuotedText(QChar c, QChar& quote) {
    // A doubled quote, as in 'it''s', closes the quotation and at once reopens it, so it needs no
    // case of its own.
    if (!quote.isNull()) {
        if (c == quote)
            quote = QChar();
        return true;
    }
    if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
        quote = c == u'[' ? QChar(u']') : c;
        return true;
    }
    return false;
}

// Position of the closing parenthesis that matches the one at open, skipping quoted text.
qsizetype matchingParen(const QString& sql, qsizetype open) {
    // For "(a varchar(20), b int)" the depth runs 1, 2, 1, 0, and the last parenthesis is the
    // match. Unbalanced text gives -1.
    int depth = 0;
    QChar quote;
    for (qsizetype i = open; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (inQuotedText(c, quote))
            continue;
        if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// The column definitions between the parentheses, split at the commas of the outer level.
QStringList splitDefinitions(const QString& body) {
    // "a decimal(10,2), b int" makes two parts, as the inner comma lies at depth 1. Parts keep
    // their spaces, so joining them with commas restores the body.
    QStringList parts;
    int depth = 0;
    QChar quote;
    qsizetype start = 0;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (inQuotedText(c, quote))
            continue;
        if (c == u'(' || c == u')') {
            depth += c == u'(' ? 1 : -1;
        } else if (c == u',' && depth == 0) {
            parts.append(body.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.append(body.mid(start));
    return parts;
}

QString unquoted(const QString& name) {
    const bool quoted = name.size() >= 2 && QStringLiteral("\"`[").contains(name.front());
    return quoted ? name.mid(1, name.size() - 2) : name;
}

// Compares whole words, so "INT" matches and "bigint" does not.
const TypeMapping* mappingFor(const QString& word) {
    for (const TypeMapping& m : kMappings) {
        if (word.compare(QLatin1String(m.declared), Qt::CaseInsensitive) == 0)
            return &m;
    }
    return nullptr;
}

} // namespace

TableSchema TableSchema::fromCreateStatement(const QString& createStatement) {
    // Group 2 is the name, quoted or not, and group 4 the type word; a length such as "(20)" falls
    // into the rest. The dot matches line breaks too, so a definition may span lines.
    static const QRegularExpression column(
        QStringLiteral(
            R"(^(\s*)("[^"]*"|`[^`]*`|\[[^\]]*\]|[A-Za-z_][\w$]*)(\s+)([A-Za-z_]\w*)(.*)$)"),
        QRegularExpression::DotMatchesEverythingOption);
    TableSchema schema;
    schema.m_create = createStatement;
    const qsizetype open = createStatement.indexOf(u'(');
    const qsizetype close = open < 0 ? -1 : matchingParen(createStatement, open);
    // Without a matching pair the statement stays as given and every column is Plain.
    if (close < 0)
        return schema;
    QStringList parts = splitDefinitions(createStatement.mid(open + 1, close - open - 1));
    for (QString& part : parts) {
        const QRegularExpressionMatch m = column.match(part);
        if (!m.hasMatch() || isConstraintWord(m.captured(2)) || isConstraintWord(m.captured(4)))
            continue;
        const TypeMapping* mapping = mappingFor(m.captured(4));
        if (!mapping)
            continue;
        // The name is stored without quotes but in its written case, and lookups in kindOf are
        // case-sensitive.
        schema.m_kinds.insert(unquoted(m.captured(2)), mapping->kind);
        if (mapping->engine)
            part.replace(m.capturedStart(4), m.capturedLength(4), QLatin1String(mapping->engine));
    }
    // The left piece ends with the opening parenthesis and the right one starts with the closing
    // one: "CREATE TABLE t (id int, n String)" becomes "CREATE TABLE t (id INTEGER, n TEXT)".
    schema.m_create =
        createStatement.left(open + 1) + parts.join(u',') + createStatement.mid(close);
    return schema;
}

} // namespace varn::db
