// A record of the simulator that keeps only its latest entries, so a run of any length holds a
// bounded amount of memory. Entries are numbered from 0 over the whole run: a reader notes
// size() and later reads on from that number, as long as it reads before `limit` more entries
// have come. Reading an entry that was already let go is an error, never a wrong answer.
#pragma once

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>
#include <utility>

namespace hv::sim {

template <class T>
class RecentRecords {
public:
    explicit RecentRecords(std::size_t limit) : limit_(limit) {}

    // Keeps at most `limit` entries from now on (0: none), letting the oldest go.
    void setLimit(std::size_t limit) {
        limit_ = limit;
        trim();
    }
    std::size_t limit() const { return limit_; }

    void push_back(T entry) {
        kept_.push_back(std::move(entry));
        ++total_;
        trim();
    }

    // Entries recorded over the whole run; the number the next one gets.
    std::size_t size() const { return total_; }
    // The number of the oldest entry still kept (size() when none is).
    std::size_t first() const { return total_ - kept_.size(); }
    bool empty() const { return total_ == 0; }
    std::size_t kept() const { return kept_.size(); }

    const T& operator[](std::size_t number) const {
        if (number >= total_ || number < first())
            throw std::out_of_range("record entry " + std::to_string(number) + " is not kept (kept: " +
                                    std::to_string(first()) + ".." + std::to_string(total_) + ")");
        return kept_[number - first()];
    }
    const T& back() const { return (*this)[total_ - 1]; }

    // The kept entries, oldest first.
    auto begin() const { return kept_.begin(); }
    auto end() const { return kept_.end(); }

private:
    void trim() {
        while (kept_.size() > limit_) kept_.pop_front();
    }

    std::deque<T> kept_;
    std::size_t total_ = 0;
    std::size_t limit_;
};

}  // namespace hv::sim
