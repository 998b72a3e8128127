-- One request, described by the environment so that bench/run can reuse this
-- script for reads, inserts and rpc calls.
wrk.method = os.getenv("BENCH_METHOD") or "GET"
wrk.body = os.getenv("BENCH_BODY")
wrk.headers["apikey"] = os.getenv("BENCH_APIKEY")
wrk.headers["Authorization"] = "Bearer " .. os.getenv("BENCH_TOKEN")
wrk.headers["Content-Type"] = "application/json"
local accept, prefer = os.getenv("BENCH_ACCEPT"), os.getenv("BENCH_PREFER")
if accept then wrk.headers["Accept"] = accept end
if prefer then wrk.headers["Prefer"] = prefer end

-- A line bench/run reads, instead of parsing wrk's human report.
function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("BENCH requests=%d duration_us=%d p50_us=%d p99_us=%d bad_status=%d socket_errors=%d\n",
    summary.requests, summary.duration, latency:percentile(50), latency:percentile(99),
    e.status, e.connect + e.read + e.write + e.timeout))
end
