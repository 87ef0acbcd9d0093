/*
 * Keeps pixmaps that all have the list's current size and tells registered clients after each
 * change to them. Add, Clear and SetSize end in Changed, which runs the callbacks that clients
 * left under an address serving as their key, while Draw only reads. A client must remove its link
 * before it goes away, because the callback is run without asking whether the client still exists.
 */
#include "collection/controls/common/image_list.h"

#include <QIcon>
#include <QPainter>
#include <algorithm>

#include "platform/class_info_builder.h"

namespace koralind::collection {

TImageList::TImageList(platform::TComponent* owner, int width, int height)
    : TComponent(owner), width_(width), height_(height) {}

TImageList::~TImageList() {
    // Called in this destructor because images_ and links_ still exist here; they are gone once
    // the base destructor runs.
    Destroying();
}

const platform::TClassInfo& TImageList::StaticClassInfo() {
    using L = TImageList;
    static const platform::TClassInfo info =
        platform::TClassInfoBuilder<L>("TImageList", &TComponent::StaticClassInfo())
            .Integer("Width", &L::Width)
            .Integer("Height", &L::Height)
            .Integer("Count", [](const L& list) { return list.Count(); })
            .Build();
    return info;
}

void TImageList::SetSize(int width, int height) {
    // Setting the same size keeps the images and notifies nobody.
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    images_.clear();
    Changed();
}

void TImageList::Add(const QPixmap& image) {
    // Proportions are not kept: a 32x16 picture added to a 16x16 list is squeezed to half its
    // width.
    images_.push_back(image.size() == QSize(width_, height_)
                          ? image
                          : image.scaled(width_, height_, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation));
    Changed();
}

void TImageList::Clear() {
    images_.clear();
    Changed();
}

void TImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled) const {
    if (index < 0 || static_cast<std::size_t>(index) >= images_.size()) return;
    const QPixmap& image = images_[static_cast<std::size_t>(index)];
    if (enabled) {
        painter.drawPixmap(x, y, image);
    } else {
        painter.drawPixmap(x, y, QIcon(image).pixmap(image.size(), QIcon::Disabled));
    }
}

void TImageList::AddChangeLink(const void* client, std::function<void()> changed) {
    // Removing first leaves one link per client, so registering again replaces the callback.
    RemoveChangeLink(client);
    links_.push_back({client, std::move(changed)});
}

void TImageList::RemoveChangeLink(const void* client) {
    std::erase_if(links_, [client](const TChangeLink& link) { return link.Client == client; });
}

void TImageList::Changed() {
    // A copy is walked, so a callback may add or remove links without upsetting the loop.
    const std::vector<TChangeLink> links = links_;
    for (const TChangeLink& link : links) link.Changed();
}

}  // namespace koralind::collection
