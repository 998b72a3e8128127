// The backend client belongs to the frame; the data layer reaches it here.
export { backendUrl, getSupabase, setSupabase } from '../frame/supabase';
