-- Mixed reads and writes of signed-in accounts, for bench/soak. Each wrk
-- thread takes its accounts from SOAK_ACCOUNTS ("user:token:client id;...")
-- and counts refused answers and any "database is locked" in a body.
local apikey = os.getenv("SOAK_APIKEY")
local accounts = {}
for user, token, client in string.gmatch(os.getenv("SOAK_ACCOUNTS"), "([^:;]+):([^:;]+):([^:;]+)") do
  accounts[#accounts + 1] = {user = user, token = token, client = client}
end

local threads = {}
local counter = 0
function setup(thread)
  counter = counter + 1
  thread:set("seed", counter)
  table.insert(threads, thread)
end

-- Globals: done() reads them from each thread.
refused, locked, n = 0, 0, 0
function init(args)
  math.randomseed(seed * 7919 + os.time())
end

local function headers(a, extra)
  local h = {apikey = apikey, Authorization = "Bearer " .. a.token, ["Content-Type"] = "application/json"}
  for k, v in pairs(extra or {}) do h[k] = v end
  return h
end

function request()
  n = n + 1
  local a = accounts[math.random(#accounts)]
  local r = math.random(100)
  if r <= 40 then
    return wrk.format("GET", "/rest/v1/clients?select=*&order=created_at.desc&limit=50", headers(a))
  elseif r <= 55 then
    return wrk.format("GET", "/rest/v1/clients?id=eq." .. a.client .. "&select=*",
      headers(a, {Accept = "application/vnd.pgrst.object+json"}))
  elseif r <= 60 then
    return wrk.format("GET", "/rest/v1/factures?select=id,numero,total_ttc&order=created_at.desc&limit=20", headers(a))
  elseif r <= 80 then
    return wrk.format("POST", "/rest/v1/clients", headers(a, {Prefer = "return=representation"}),
      string.format('{"nom":"Soak %d-%d","ville":"Lyon","code_postal":"69002"}', seed, n))
  elseif r <= 90 then
    return wrk.format("PATCH", "/rest/v1/clients?id=eq." .. a.client, headers(a, {Prefer = "return=minimal"}),
      string.format('{"telephone":"04 %02d %02d %02d %02d"}', n % 100, seed % 100, r, n % 97))
  else
    return wrk.format("POST", "/rest/v1/rpc/next_numero", headers(a),
      string.format('{"p_user_id":"%s","p_cle":"soak:2026"}', a.user))
  end
end

function response(status, hdrs, body)
  if status >= 400 then refused = refused + 1 end
  if body and string.find(body, "locked", 1, true) then locked = locked + 1 end
end

-- A line bench/soak reads, instead of parsing wrk's human report.
function done(summary, latency, requests)
  local bad, lock = 0, 0
  for _, t in ipairs(threads) do
    bad = bad + (t:get("refused") or 0)
    lock = lock + (t:get("locked") or 0)
  end
  local e = summary.errors
  io.write(string.format(
    "SOAK requests=%d duration_us=%d p50_us=%d p90_us=%d p99_us=%d max_us=%d refused=%d locked=%d socket_errors=%d\n",
    summary.requests, summary.duration, latency:percentile(50), latency:percentile(90), latency:percentile(99),
    latency.max, bad, lock, e.connect + e.read + e.write + e.timeout))
end
