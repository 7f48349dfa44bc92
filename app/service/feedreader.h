#pragma once

#include "app/service/workshopskin.h"

#include <QByteArrayView>

#include <optional>

// One pass from the bytes of a body into the Workshop values, with no JSON document in between.
// It takes and refuses exactly what QJsonDocument::fromJson followed by the member rules of
// WorkshopSkin would: the whole body is checked as JSON (members it does not use too), the last
// of duplicate keys counts, and numbers and strings come out as Qt converts them.
namespace FeedReader {

// What API::Feed::decode gives.
[[nodiscard]] std::optional<API::Feed> readFeed(QByteArrayView body);
// What WorkshopSkin::fromJson gives for a body holding one skin object.
[[nodiscard]] std::optional<WorkshopSkin> readSkin(QByteArrayView body);

} // namespace FeedReader
