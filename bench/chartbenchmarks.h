#pragma once

namespace ward::bench {

// Registers "Vital-signs chart opened (500 readings)": the chart window built for 500 readings,
// laid out and painted once, beside a plain chart view of the same six series painted once.
void RegisterChartBenchmarks();

} // namespace ward::bench
