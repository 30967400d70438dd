-- RavloHub data: each user's sources, custom feeds and scrape diagnostics.
-- Every table carries the owning account's id and row-level security confines each
-- signed-in user to its own rows (reads, inserts, updates and deletes alike).
-- Deploys unchanged to the hosted service, which provides auth.users, auth.uid() and
-- the roles anon and authenticated.

-- Sources ------------------------------------------------------------------------

create table public.user_sources (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  platform text not null check (char_length(platform) between 1 and 40),
  identifier text not null check (char_length(identifier) between 1 and 2000),
  visible boolean not null default true,
  position integer not null default 0,
  alias text check (alias is null or char_length(alias) <= 200),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz,
  constraint user_sources_user_platform_identifier_key unique (user_id, platform, identifier)
);

create function public.touch_updated_at() returns trigger
  language plpgsql
  set search_path = ''
  as $$ begin new.updated_at := now(); return new; end $$;

create trigger user_sources_touch before update on public.user_sources
  for each row execute function public.touch_updated_at();

-- Custom feeds -------------------------------------------------------------------

create table public.user_feeds (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null check (char_length(btrim(name)) between 1 and 40),
  position integer not null default 0,
  created_at timestamptz not null default now(),
  -- Lets a placement name its feed together with the owner (below).
  constraint user_feeds_id_user_key unique (id, user_id)
);
create index user_feeds_user on public.user_feeds (user_id, position);

-- Where a source sits: at most one of its owner's feeds. Keyed per user, since source
-- ids are only unique within one user's lists (the built-in default sources share
-- fixed ids across users): (user_id, source_id) is the conflict target of the
-- interface's upsert, and one user's placement never collides with another's.
create table public.user_feed_sources (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  source_id text not null check (char_length(source_id) between 1 and 200),
  feed_id uuid not null,
  created_at timestamptz not null default now(),
  constraint user_feed_sources_pkey primary key (user_id, source_id),
  -- The feed is the same user's, and its placements go with it.
  constraint user_feed_sources_feed_fkey foreign key (feed_id, user_id)
    references public.user_feeds (id, user_id) on delete cascade
);
create index user_feed_sources_feed on public.user_feed_sources (feed_id, user_id);

create table public.user_feed_settings (
  user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
  rhovex_name text check (rhovex_name is null or char_length(rhovex_name) <= 40),
  updated_at timestamptz not null default now()
);

create trigger user_feed_settings_touch before update on public.user_feed_settings
  for each row execute function public.touch_updated_at();

-- Scrape diagnostics ---------------------------------------------------------------

-- Managed by the operators; a user can only see whether it is listed.
create table public.scrape_diag_optin (
  user_id uuid primary key references auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);

create table public.scrape_diag (
  id bigint generated always as identity primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  app_version text check (app_version is null or char_length(app_version) <= 64),
  ua text check (ua is null or char_length(ua) <= 1000),
  event text not null check (char_length(event) between 1 and 64),
  network text check (network is null or char_length(network) <= 40),
  source text check (source is null or char_length(source) <= 2000),
  status text check (status is null or char_length(status) <= 40),
  posts integer,
  ts_unknown integer,
  detail text check (detail is null or char_length(detail) <= 500)
);
create index scrape_diag_user on public.scrape_diag (user_id, created_at);

-- First sign-in mark ----------------------------------------------------------------

create table public.user_first_sign_in (
  user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
  signed_in_at timestamptz not null default now()
);

-- True exactly once per account: on the first call after it was created.
create function public.mark_first_sign_in() returns boolean
  language plpgsql
  security invoker
  set search_path = ''
  as $$
declare
  inserted integer;
begin
  if auth.uid() is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  insert into public.user_first_sign_in (user_id) values (auth.uid())
    on conflict (user_id) do nothing;
  get diagnostics inserted = row_count;
  return inserted = 1;
end $$;

-- Access rules ----------------------------------------------------------------------

alter table public.user_sources enable row level security;
alter table public.user_feeds enable row level security;
alter table public.user_feed_sources enable row level security;
alter table public.user_feed_settings enable row level security;
alter table public.scrape_diag_optin enable row level security;
alter table public.scrape_diag enable row level security;
alter table public.user_first_sign_in enable row level security;

create policy user_sources_own on public.user_sources for all to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());

create policy user_feeds_own on public.user_feeds for all to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());

-- A placement may only point at one of the user's own feeds.
create policy user_feed_sources_own on public.user_feed_sources for all to authenticated
  using (user_id = auth.uid())
  with check (
    user_id = auth.uid()
    and exists (select 1 from public.user_feeds f where f.id = feed_id and f.user_id = auth.uid())
  );

create policy user_feed_settings_own on public.user_feed_settings for all to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());

create policy scrape_diag_optin_read_own on public.scrape_diag_optin for select to authenticated
  using (user_id = auth.uid());

create policy scrape_diag_read_own on public.scrape_diag for select to authenticated
  using (user_id = auth.uid());
create policy scrape_diag_insert_opted_in on public.scrape_diag for insert to authenticated
  with check (
    user_id = auth.uid()
    and exists (select 1 from public.scrape_diag_optin o where o.user_id = auth.uid())
  );

create policy user_first_sign_in_own on public.user_first_sign_in for all to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());

revoke all on public.user_sources, public.user_feeds, public.user_feed_sources,
  public.user_feed_settings, public.scrape_diag_optin, public.scrape_diag,
  public.user_first_sign_in from anon, authenticated;

grant select, insert, update, delete on public.user_sources, public.user_feeds,
  public.user_feed_sources, public.user_feed_settings to authenticated;
grant select on public.scrape_diag_optin to authenticated;
grant select, insert on public.scrape_diag to authenticated;
grant select, insert on public.user_first_sign_in to authenticated;

revoke all on function public.mark_first_sign_in() from public, anon;
grant execute on function public.mark_first_sign_in() to authenticated;
revoke all on function public.touch_updated_at() from public, anon, authenticated;
