// The commodity price sync with the provider: the indicator list, the indicator values, the price
// products and the prices, each an hourly task body (11:00 to 19:00).
#pragma once

#include "platform/error.h"

namespace services {

// The indicator catalogue from the provider's list (hourly at minute 0); failures are mailed.
platform::Error GetLzProductList();
// The last month's values of every catalogue indicator (minute 5); failures are printed only.
platform::Error GetLzProductDetail();
// The price products of the seven price types (minute 5); failures are mailed.
platform::Error GetLzProductPriceProduct();
// The last seven days' prices of every stored product (minute 10); failures are mailed.
platform::Error GetLzProductPriceData();

}  // namespace services
