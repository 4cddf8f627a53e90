// A normal map derived while its heights are still being read: a helper
// thread takes each band of rows as soon as the rows beside it are final,
// so the derivation runs on one core while the reader decodes on another.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "image/Image.h"

class NormalMapInRows : public DecodedRows {
public:
    NormalMapInRows(ChannelOrder order, const NormalMapSettings& settings) : order_(order), settings_(settings) {}
    ~NormalMapInRows() override;
    NormalMapInRows(const NormalMapInRows&) = delete;
    NormalMapInRows& operator=(const NormalMapInRows&) = delete;

    void ready(const Image& image, int rows) override;
    void abandon() override;

    // Makes `heights` the normal map toNormalMap(order, DROP_HEIGHT,
    // settings) makes of it: finishes what was started on the rows the
    // reader told of (it must be that record, now complete), or derives it
    // all. False, the record untouched, as toNormalMap.
    bool finish(Image& heights);

private:
    void start(const Image& image);
    void deriveBands(bool waitForRows);
    void stop();
    int radius() const;

    const ChannelOrder order_;
    const NormalMapSettings settings_;
    bool decided_ = false;            // whether rows are derived as they come
    const Image* heights_ = nullptr;  // set once they are
    unsigned char* normals_ = nullptr;
    std::thread helper_;
    std::atomic<int> nextBand_{0};
    std::mutex mutex_;
    std::condition_variable rowsChanged_;
    int readyRows_ = 0;
    bool stopped_ = false;
};
