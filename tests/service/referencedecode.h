#pragma once

#include "app/service/workshopskin.h"

#include <QByteArray>
#include <QJsonObject>

#include <optional>

// The Workshop decoding as it was done through a QJsonDocument tree, kept as the oracle the
// one-pass reader is checked against: same bodies taken, same values.
namespace ReferenceDecode {

[[nodiscard]] std::optional<API::Feed> feed(const QByteArray &body);
[[nodiscard]] std::optional<WorkshopSkin> skin(const QByteArray &body);
// One skin object, as a body holding it would give.
[[nodiscard]] std::optional<WorkshopSkin> skin(const QJsonObject &object);

// Equal down to the bits of every double (so -0.0 is not 0.0) and to which members are set.
[[nodiscard]] bool identical(const WorkshopSkin &a, const WorkshopSkin &b);
[[nodiscard]] bool identical(const std::optional<API::Feed> &a, const std::optional<API::Feed> &b);
[[nodiscard]] bool identical(const std::optional<WorkshopSkin> &a,
                             const std::optional<WorkshopSkin> &b);

} // namespace ReferenceDecode
