#pragma once

// Stand-ins for the compiled-in portraits and the glass picture, for builds in
// which the real pictures are not linked in. Each stand-in is a solid colour of
// its own, packed into an in-memory resource bundle and registered with
// QResource under the paths the program loads. When the real pictures exist,
// nothing is registered and the tests work with those.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QMap>
#include <QResource>
#include <QString>
#include <QStringList>
#include <QtEndian>

namespace standin {

inline QStringList portraitIds()
{
    QStringList ids;
    for (const char letter : {'f', 'm'}) {
        for (int i = 1; i <= 10; ++i)
            ids.append(QStringLiteral("%1%2").arg(QLatin1Char(letter)).arg(i, 2, 10, QLatin1Char('0')));
    }
    return ids;
}

// A colour per picture, far apart from the others.
inline QColor colorFor(int index)
{
    return QColor::fromHsv((index * 37) % 360, 200 + (index % 3) * 25, 150 + (index % 4) * 30);
}

namespace detail {

inline quint32 resourceHash(const QString &name)
{
    quint32 h = 0;
    for (const QChar c : name) {
        h = (h << 4) + c.unicode();
        h ^= (h & 0xf0000000) >> 23;
        h &= 0x0fffffff;
    }
    return h;
}

inline void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

inline void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}

struct Node
{
    QString name;
    bool dir = false;
    QByteArray data;
    QMap<QString, int> children;  // name -> node index
};

// Packs files (path without the leading ":/" -> bytes) into the binary resource
// format, version 3, uncompressed.
inline QByteArray pack(const QMap<QString, QByteArray> &files)
{
    QList<Node> nodes;
    nodes.append(Node{QString(), true, {}, {}});
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('/'));
        int at = 0;
        for (int i = 0; i < parts.size(); ++i) {
            const bool last = i == parts.size() - 1;
            auto found = nodes[at].children.constFind(parts[i]);
            if (found == nodes[at].children.constEnd()) {
                nodes.append(Node{parts[i], !last, last ? it.value() : QByteArray(), {}});
                nodes[at].children.insert(parts[i], int(nodes.size() - 1));
                at = int(nodes.size() - 1);
            } else {
                at = found.value();
            }
        }
    }

    // Tree order: breadth first, each directory's children contiguous and sorted by hash.
    QList<int> order{0};
    QMap<int, int> firstChild;
    for (int i = 0; i < order.size(); ++i) {
        const Node &node = nodes[order[i]];
        if (!node.dir)
            continue;
        QList<int> kids = node.children.values();
        std::sort(kids.begin(), kids.end(), [&nodes](int a, int b) {
            return resourceHash(nodes[a].name) < resourceHash(nodes[b].name);
        });
        firstChild[order[i]] = int(order.size());
        order.append(kids);
    }
    QByteArray names, data, tree;
    QMap<int, quint32> nameOffset, dataOffset;
    for (int index : order) {
        const Node &node = nodes[index];
        if (index != 0) {
            nameOffset[index] = quint32(names.size());
            put16(names, quint16(node.name.size()));
            put32(names, resourceHash(node.name));
            for (const QChar c : node.name)
                put16(names, c.unicode());
        }
        if (!node.dir) {
            dataOffset[index] = quint32(data.size());
            put32(data, quint32(node.data.size()));
            data.append(node.data);
        }
    }
    for (int index : order) {
        const Node &node = nodes[index];
        put32(tree, nameOffset.value(index, 0));
        if (node.dir) {
            put16(tree, 0x02);
            put32(tree, quint32(node.children.size()));
            put32(tree, quint32(firstChild.value(index, 0)));
        } else {
            put16(tree, 0x00);
            put16(tree, 0);  // territory
            put16(tree, 1);  // language: C
            put32(tree, dataOffset[index]);
        }
        put32(tree, 0);  // last modified, high
        put32(tree, 0);  // last modified, low
    }

    const quint32 headerSize = 24;
    QByteArray out("qres", 4);
    put32(out, 3);
    put32(out, headerSize + quint32(data.size() + names.size()));  // tree
    put32(out, headerSize);                                         // data
    put32(out, headerSize + quint32(data.size()));                  // names
    put32(out, 0);                                                  // flags
    out += data;
    out += names;
    out += tree;
    return out;
}

inline QByteArray encoded(const QColor &color, const char *format)
{
    QImage image(120, 160, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 95);
    return bytes;
}

}  // namespace detail

// Registers the stand-ins unless the real pictures are compiled in. Returns
// whether stand-ins are in use.
inline bool ensurePictures()
{
    if (QFile::exists(QStringLiteral(":/assets/portraits/f01.jpg")) && QFile::exists(QStringLiteral(":/assets/glass.png")))
        return false;
    QMap<QString, QByteArray> files;
    const QStringList ids = portraitIds();
    for (int i = 0; i < ids.size(); ++i)
        files.insert(QStringLiteral("assets/portraits/%1.jpg").arg(ids[i]), detail::encoded(colorFor(i), "JPG"));
    files.insert(QStringLiteral("assets/glass.png"), detail::encoded(QColor(20, 200, 210), "PNG"));
    static QByteArray bundle;  // must outlive the registration
    bundle = detail::pack(files);
    QResource::registerResource(reinterpret_cast<const uchar *>(bundle.constData()));
    return true;
}

}  // namespace standin
