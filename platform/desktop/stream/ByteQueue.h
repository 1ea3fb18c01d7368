#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <deque>

namespace desktop {

// Bytes in arrival order, kept in the pieces they arrived in. One array that
// is appended to at the back and taken from at the front keeps growing its
// allocation past what it holds (Qt moves the front instead of the bytes, and
// grows by doubling when the back runs out): a stream buffer capped at 4 MiB
// peaked above 8 MiB that way, with a reply's read copied once more into it.
// Pieces are freed as soon as they are read out, and nothing is copied in.
class ByteQueue {
public:
    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }

    void append(QByteArray bytes)
    {
        if (bytes.isEmpty()) {
            return;
        }
        size_ += bytes.size();
        pieces_.push_back(std::move(bytes));
    }

    // Moves up to `length` bytes out, oldest first; returns how many.
    qsizetype take(char* into, qsizetype length)
    {
        qsizetype taken = 0;
        while (taken < length && !pieces_.empty()) {
            const QByteArray& front = pieces_.front();
            const qsizetype count = std::min(length - taken, front.size() - offset_);
            std::memcpy(into + taken, front.constData() + offset_, static_cast<std::size_t>(count));
            taken += count;
            offset_ += count;
            if (offset_ == front.size()) {
                pieces_.pop_front();
                offset_ = 0;
            }
        }
        size_ -= taken;
        return taken;
    }

    // A copy of the oldest `length` bytes (fewer if fewer are held), left in.
    QByteArray first(qsizetype length) const
    {
        QByteArray bytes;
        bytes.reserve(std::min(length, size_));
        qsizetype offset = offset_;
        for (const QByteArray& piece : pieces_) {
            if (bytes.size() >= length) {
                break;
            }
            bytes.append(piece.constData() + offset, std::min(length - bytes.size(), piece.size() - offset));
            offset = 0;
        }
        return bytes;
    }

private:
    std::deque<QByteArray> pieces_;
    qsizetype offset_ = 0;  // into the front piece
    qsizetype size_ = 0;
};

}  // namespace desktop
