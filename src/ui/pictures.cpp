/*
 * Paints the toolbar's pictures with QPainter at any size asked for, and loads the program's icon
 * and logo from the library's Qt resources. Each Draw function fills a rectangle with one picture
 * made of shared pieces: an envelope, a round badge in the bottom-right corner and a white sign
 * inside it. ToolbarPicture chooses the function by index. ProgramIcon and LogoPicture both take
 * their path from IconResource, which registers the resources before handing the path out.
 */
#include "ui/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

// The resources of a static library are registered by hand.
static void RegisterUiResources() { Q_INIT_RESOURCE(ui); }

namespace velmora {
namespace {

const QString& IconResource() {
    // The lambda runs only on the first call, so the resources are registered before any QIcon or
    // QPixmap reads the path. Later calls return the stored string, and C++ runs this
    // initialisation once even across threads.
    static const QString path = [] {
        RegisterUiResources();
        return QStringLiteral(":/velmora/velmora.png");
    }();
    return path;
}

const QColor kInk(0x5a, 0x1a, 0x1a);

// An envelope filling the rectangle.
void DrawEnvelope(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(0xff, 0xf8, 0xec));
    p.drawRoundedRect(r, 1.5, 1.5);
    // The flap is an open V. It runs from just below the top-left corner down to the middle at 55%
    // of the height, then back up to the top-right. The brush is cleared first so the path is
    // stroked, not filled.
    QPainterPath flap;
    flap.moveTo(r.left(), r.top() + 1);
    flap.lineTo(r.center().x(), r.top() + r.height() * 0.55);
    flap.lineTo(r.right(), r.top() + 1);
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

void DrawBadge(QPainter& p, const QPointF& centre, qreal radius, const QColor& color) {
    // The outline is the fill colour darkened by a factor of 1.6, so each badge keeps a rim of its
    // own hue.
    p.setPen(QPen(color.darker(160), 1));
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
}

void DrawSend(QPainter& p, const QRectF& r) {
    DrawEnvelope(p, QRectF(r.left() + 1, r.top() + 5, r.width() * 0.72, r.height() * 0.55));
    // The badge centre sits 8 in from the bottom-right corner, so with radius 7 it stays 1 inside
    // the rectangle. For a 24×24 picture r runs to 23.5, which gives centre (15.5, 15.5) and a
    // badge spanning 8.5 to 22.5.
    const QPointF c(r.right() - 8, r.bottom() - 8);
    DrawBadge(p, c, 7, QColor(0x2e, 0xa8, 0x4a));
    QPolygonF play{{c.x() - 2.5, c.y() - 4}, {c.x() + 4, c.y()}, {c.x() - 2.5, c.y() + 4}};
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(play);
}

void DrawStop(QPainter& p, const QRectF& r) {
    DrawEnvelope(p, QRectF(r.left() + 1, r.top() + 5, r.width() * 0.72, r.height() * 0.55));
    const QPointF c(r.right() - 8, r.bottom() - 8);
    DrawBadge(p, c, 7, QColor(0xd3, 0x2f, 0x2f));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(c.x() - 3.5, c.y() - 3.5, 7, 7));
}

void DrawHarvest(QPainter& p, const QRectF& r) {
    // A globe with a red "F" coming out of it.
    const QRectF globe(r.left() + 1, r.top() + 2, r.height() * 0.72, r.height() * 0.72);
    p.setPen(QPen(QColor(0x1e, 0x5a, 0xa8), 1.2));
    p.setBrush(QColor(0xbf, 0xdc, 0xf7));
    p.drawEllipse(globe);
    p.setBrush(Qt::NoBrush);
    // Narrowing the globe by 30% of its width on each side leaves a central ellipse for a
    // meridian; the line across the middle adds the equator.
    p.drawEllipse(globe.adjusted(globe.width() * 0.3, 0, -globe.width() * 0.3, 0));
    p.drawLine(QPointF(globe.left(), globe.center().y()),
               QPointF(globe.right(), globe.center().y()));
    const QPointF c(r.right() - 8, r.bottom() - 8);
    DrawBadge(p, c, 7, QColor(0xe5, 0x39, 0x35));
    p.setPen(QPen(Qt::white, 2));
    // Three strokes share the stem at x − 2: the upright, a top bar 5 long and a middle bar 4
    // long.
    p.drawLine(QPointF(c.x() - 2, c.y() - 4), QPointF(c.x() - 2, c.y() + 4));
    p.drawLine(QPointF(c.x() - 2, c.y() - 4), QPointF(c.x() + 3, c.y() - 4));
    p.drawLine(QPointF(c.x() - 2, c.y()), QPointF(c.x() + 2, c.y()));
}

void DrawSettings(QPainter& p, const QRectF& r) {
    DrawEnvelope(p, QRectF(r.left() + 1, r.top() + 3, r.width() * 0.72, r.height() * 0.55));
    // A gear.
    const QPointF c(r.right() - 9, r.bottom() - 9);
    p.save();
    p.translate(c);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x60, 0x67, 0x70));
    // Eight teeth, each a rectangle from 8 to 4 above the centre, are turned 45° at a time, so the
    // turns add up to a full 360°. The hub of radius 5.5 covers the teeth's inner ends, and
    // save/restore drops the translation.
    for (int i = 0; i < 8; ++i) {
        p.drawRect(QRectF(-1.6, -8, 3.2, 4));
        p.rotate(45);
    }
    p.drawEllipse(QPointF(0, 0), 5.5, 5.5);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(0, 0), 2.2, 2.2);
    p.restore();
}

void DrawDesign(QPainter& p, const QRectF& r) {
    // A card with a heart and a pencil across it.
    const QRectF card(r.left() + 2, r.top() + 2, r.width() * 0.62, r.height() - 5);
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(0xff, 0xe0, 0xe6));
    p.drawRoundedRect(card, 1.5, 1.5);
    QPainterPath heart;
    const QPointF h(card.center().x(), card.center().y() + 2);
    heart.moveTo(h.x(), h.y() + 5);
    // Two mirrored cubic curves run from the bottom tip 5 below h to the notch 3 above it.
    heart.cubicTo(h.x() - 8, h.y() - 1, h.x() - 4, h.y() - 7, h.x(), h.y() - 3);
    heart.cubicTo(h.x() + 4, h.y() - 7, h.x() + 8, h.y() - 1, h.x(), h.y() + 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe0, 0x20, 0x3c));
    p.drawPath(heart);
    p.save();
    // The pencil is drawn upright in its own frame (a 5×16 body with a 5-long point), then turned
    // 40° about a spot near the top-right.
    p.translate(r.right() - 7, r.top() + 6);
    p.rotate(40);
    p.setPen(QPen(QColor(0x80, 0x50, 0x10), 1));
    p.setBrush(QColor(0xff, 0xc1, 0x07));
    p.drawRect(QRectF(-2.5, 0, 5, 16));
    p.setBrush(QColor(0xf4, 0xd9, 0xb0));
    p.drawPolygon(QPolygonF{{-2.5, 16}, {2.5, 16}, {0, 21}});
    p.restore();
}

void DrawTaskList(QPainter& p, const QRectF& r) {
    const QRectF page(r.left() + 2, r.top() + 1, r.width() * 0.66, r.height() - 3);
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::white);
    p.drawRect(page);
    p.setPen(QPen(QColor(0x1e, 0x5a, 0xa8), 1.5));
    for (int i = 0; i < 4; ++i) {
        const qreal y = page.top() + 5 + i * 5;
        p.drawLine(QPointF(page.left() + 3, y), QPointF(page.right() - 3, y));
    }
    const QPointF c(r.right() - 8, r.bottom() - 8);
    DrawBadge(p, c, 7, QColor(0xe5, 0x39, 0x35));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(c.x() - 2, c.y() - 4), QPointF(c.x() - 2, c.y() + 4));
    p.drawLine(QPointF(c.x() - 2, c.y() - 4), QPointF(c.x() + 3, c.y() - 4));
    p.drawLine(QPointF(c.x() - 2, c.y()), QPointF(c.x() + 2, c.y()));
}

void DrawMake(QPainter& p, const QRectF& r) {
    // A photo (hills under a sun) with a star: a card made of one's own pictures.
    const QRectF photo(r.left() + 1, r.top() + 3, r.width() * 0.72, r.height() * 0.6);
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(0xcf, 0xe8, 0xff));
    p.drawRect(photo);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xb3, 0x00));
    p.drawEllipse(QPointF(photo.right() - 5, photo.top() + 5), 2.5, 2.5);
    QPainterPath hills;
    hills.moveTo(photo.left() + 0.6, photo.bottom() - 0.6);
    hills.lineTo(photo.left() + photo.width() * 0.35, photo.top() + photo.height() * 0.4);
    hills.lineTo(photo.left() + photo.width() * 0.6, photo.top() + photo.height() * 0.7);
    hills.lineTo(photo.left() + photo.width() * 0.75, photo.top() + photo.height() * 0.55);
    hills.lineTo(photo.right() - 0.6, photo.bottom() - 0.6);
    hills.closeSubpath();
    p.setBrush(QColor(0x3a, 0x9a, 0x4a));
    p.drawPath(hills);
    const QPointF c(r.right() - 8, r.bottom() - 8);
    DrawBadge(p, c, 7, QColor(0xe5, 0x39, 0x35));
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 == 0 ? 5.0 : 2.1;
        // Ten points alternate between radius 5 and 2.1, 36° apart. i = 0 gives −π/2, which with
        // Qt's y axis pointing down puts the first tip straight up.
        const qreal angle = std::numbers::pi * (i / 5.0 - 0.5);
        star << QPointF(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xf0, 0x60));
    p.drawPolygon(star);
}

}  // namespace

QPixmap ToolbarPicture(int index, QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the rectangle's edges on the centres of the outer pixels.
    const QRectF r(0.5, 0.5, size.width() - 1, size.height() - 1);
    // Indexes 0–4 and 6 have their own pictures; 5 and any other value, negative or too large,
    // draw the task list.
    switch (index) {
        case 0:
            DrawSend(p, r);
            break;
        case 1:
            DrawHarvest(p, r);
            break;
        case 2:
            DrawSettings(p, r);
            break;
        case 3:
            DrawDesign(p, r);
            break;
        case 4:
            DrawStop(p, r);
            break;
        case 6:
            DrawMake(p, r);
            break;
        default:
            DrawTaskList(p, r);
            break;
    }
    return pixmap;
}

QIcon ProgramIcon() { return QIcon(IconResource()); }

QPixmap LogoPicture(int size) {
    // KeepAspectRatio fits the icon inside size × size, so with a non-square source one side comes
    // out shorter.
    return QPixmap(IconResource())
        .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace velmora
