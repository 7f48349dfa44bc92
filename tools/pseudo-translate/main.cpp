// lumavesper-pseudo-translate IN.ts OUT.ts: a pseudo-translation of every message of a .ts
// file, its source text wrapped in "[[" and "]]" (each plural form alike), so that a text that
// does not go through a translation function, or is glued from pieces, stands out on screen.
#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: lumavesper-pseudo-translate IN.ts OUT.ts\n");
        return 2;
    }
    QFile in(args.at(1));
    QFile out(args.at(2));
    // The input is opened first, and a failure there skips the second open, so a mistyped input
    // path does not truncate an existing output file.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot open the files\n");
        return 1;
    }
    QXmlStreamReader reader(&in);
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    // Both values carry over from one token to the next within a message: the translation is built
    // from the source read before it, so source must come first.
    QString source;
    bool numerus = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"message") {
            // A message without the attribute compares unequal to "yes" and is treated as not
            // plural.
            numerus = reader.attributes().value(QLatin1String("numerus")) == u"yes";
            source.clear();
            writer.writeCurrentToken(reader);
        } else if (reader.isStartElement() && reader.name() == u"source") {
            // Reads past the closing tag too, so the last branch never sees it and the element is
            // written whole here.
            source = reader.readElementText();
            writer.writeTextElement(QStringLiteral("source"), source);
        } else if (reader.isStartElement() && reader.name() == u"translation") {
            // Drops the old translation with its plural forms; the new element is written without
            // the old attributes. "Save" becomes "[[Save]]".
            reader.skipCurrentElement();
            const QString wrapped = QStringLiteral("[[") + source + QStringLiteral("]]");
            if (numerus) {
                writer.writeStartElement(QStringLiteral("translation"));
                writer.writeTextElement(QStringLiteral("numerusform"), wrapped);
                writer.writeTextElement(QStringLiteral("numerusform"), wrapped);
                writer.writeEndElement();
            } else {
                writer.writeTextElement(QStringLiteral("translation"), wrapped);
            }
        } else if (reader.tokenType() != QXmlStreamReader::Characters || !reader.isWhitespace()) {
            writer.writeCurrentToken(reader);
        }
    }
    // A parse error also ends the loop, so it has to be told apart from a normal end here.
    if (reader.hasError()) {
        std::fprintf(stderr, "%s\n", qPrintable(reader.errorString()));
        return 1;
    }
    return 0;
}
