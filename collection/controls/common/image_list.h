#pragma once

#include <QPixmap>
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/component.h"

class QPainter;

namespace koralind::collection {

// A list of images of one size, shared by the controls that draw them (tab images, list rows).
// A control that uses it registers a change link (it repaints on change) and asks for free
// notification (it forgets the list when the list is destroyed).
class TImageList : public platform::TComponent {
public:
    explicit TImageList(platform::TComponent* owner, int width = 16, int height = 16);
    ~TImageList() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Changing the size empties the list.
    void SetSize(int width, int height);
    std::size_t Count() const { return images_.size(); }
    // The image is scaled to the list's size.
    void Add(const QPixmap& image);
    void Clear();
    // Nothing is drawn for an index outside the list; a disabled image is drawn greyed.
    void Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const;

    void AddChangeLink(const void* client, std::function<void()> changed);
    void RemoveChangeLink(const void* client);

private:
    void Changed();

    int width_;
    int height_;
    std::vector<QPixmap> images_;
    struct TChangeLink {
        const void* Client;
        std::function<void()> Changed;
    };
    std::vector<TChangeLink> links_;
};

}  // namespace koralind::collection
