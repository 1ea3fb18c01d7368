/*
 * Paints flat rectangles beneath the window's content: place() keeps the geometry on the main
 * thread, and updatePaintNode() turns it into nodes while the scene graph holds that thread
 * blocked, so the fields need no lock.
 */
#include "platform/desktop/render/VideoBackdrop.h"

#include <QQuickWindow>
#include <QSGSimpleRectNode>

namespace desktop {

namespace {

// Adds the parts of `outer` that `inner` leaves, in `colour`.
void appendFrame(QSGNode* root, QRectF outer, QRectF inner, const QColor& colour)
{
    const QRectF hole = inner.intersected(outer);
    // Top and bottom strips span the full width, the side ones only the hole's height, so none
    // overlap. A 100 by 56 video at y 22 in a 100 by 100 place gives two 22 high bars; the sides
    // have no width and are skipped.
    const QRectF parts[] = {
        {outer.left(), outer.top(), outer.width(), hole.top() - outer.top()},
        {outer.left(), hole.bottom(), outer.width(), outer.bottom() - hole.bottom()},
        {outer.left(), hole.top(), hole.left() - outer.left(), hole.height()},
        {hole.right(), hole.top(), outer.right() - hole.right(), hole.height()},
    };
    for (const QRectF& part : parts) {
        if (part.width() > 0 && part.height() > 0) {
            root->appendChildNode(new QSGSimpleRectNode(part, colour));
        }
    }
}

}  // namespace

VideoBackdrop::VideoBackdrop(QQuickItem* parent) : QQuickItem(parent)
{
    setObjectName(QStringLiteral("videoBackdrop"));
    setFlag(ItemHasContents);
    setZ(-1);  // beneath every sibling: the window's content
}

void VideoBackdrop::place(QSizeF size, QRectF hole, bool band, std::optional<QRectF> video)
{
    setSize(size);
    // VideoItem calls this before every frame, so an unconditional update() would keep asking for
    // another.
    if (hole != hole_ || band != band_ || video != video_) {
        hole_ = hole;
        band_ = band;
        video_ = video;
        update();
    }
}

QSGNode* VideoBackdrop::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    delete node;
    auto* root = new QSGNode;
    if (band_) {
        appendFrame(root, boundingRect(), hole_, window()->color());
    }
    if (video_) {
        appendFrame(root, hole_, *video_, Qt::black);
    } else {
        root->appendChildNode(new QSGSimpleRectNode(hole_, Qt::black));
    }
    return root;
}

}  // namespace desktop
