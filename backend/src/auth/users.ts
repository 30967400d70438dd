// Accounts in auth.users and the user object the client reads.
import type { Tx } from '../db.ts';

type Queryable = Pick<Tx, 'query'>;

export interface UserRow {
  id: string;
  email: string;
  encrypted_password: string | null;
  raw_app_meta_data: Record<string, unknown>;
  raw_user_meta_data: Record<string, unknown>;
  email_confirmed_at: Date | null;
  last_sign_in_at: Date | null;
  created_at: Date;
  updated_at: Date;
}

const COLUMNS =
  'id, email, encrypted_password, raw_app_meta_data, raw_user_meta_data, email_confirmed_at, last_sign_in_at, created_at, updated_at';

export const MAX_EMAIL_LENGTH = 254;

/** Trimmed, lower-cased address, or null when it does not look like one. */
export function normalizeEmail(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const e = value.trim().toLowerCase();
  if (e.length > MAX_EMAIL_LENGTH || !/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(e)) return null;
  return e;
}

export async function findUserByEmail(db: Queryable, email: string): Promise<UserRow | null> {
  const r = await db.query<UserRow>(`select ${COLUMNS} from auth.users where lower(email) = lower($1)`, [email]);
  return r.rows[0] ?? null;
}

export async function findUserById(db: Queryable, id: string): Promise<UserRow | null> {
  const r = await db.query<UserRow>(`select ${COLUMNS} from auth.users where id = $1::uuid`, [id]);
  return r.rows[0] ?? null;
}

export async function createUser(
  db: Queryable,
  email: string,
  passwordHash: string | null,
  provider: 'email' | 'google',
  userMeta: Record<string, unknown>,
): Promise<UserRow> {
  const app = { provider, providers: [provider] };
  const r = await db.query<UserRow>(
    `insert into auth.users (email, encrypted_password, raw_app_meta_data, raw_user_meta_data, email_confirmed_at)
     values ($1, $2, $3::jsonb, $4::jsonb, now()) returning ${COLUMNS}`,
    [email, passwordHash, JSON.stringify(app), JSON.stringify(userMeta)],
  );
  return r.rows[0];
}

/** Adds a sign-in provider to app_metadata.providers (kept unique, in order of first use). */
export async function addProvider(db: Queryable, id: string, provider: string): Promise<void> {
  await db.query(
    `update auth.users
        set raw_app_meta_data = jsonb_set(
              jsonb_set(raw_app_meta_data, '{provider}', coalesce(raw_app_meta_data->'provider', to_jsonb($2::text))),
              '{providers}',
              case when coalesce(raw_app_meta_data->'providers', '[]'::jsonb) ? $2
                   then raw_app_meta_data->'providers'
                   else coalesce(raw_app_meta_data->'providers', '[]'::jsonb) || to_jsonb($2::text) end),
            updated_at = now()
      where id = $1::uuid`,
    [id, provider],
  );
}

export async function updateUserFields(
  db: Queryable,
  id: string,
  passwordHash: string | null,
  metaPatch: Record<string, unknown> | null,
): Promise<UserRow | null> {
  const r = await db.query<UserRow>(
    `update auth.users
        set encrypted_password = coalesce($2, encrypted_password),
            raw_user_meta_data = case when $3::jsonb is null then raw_user_meta_data
                                      else raw_user_meta_data || $3::jsonb end,
            updated_at = now()
      where id = $1::uuid returning ${COLUMNS}`,
    [id, passwordHash, metaPatch === null ? null : JSON.stringify(metaPatch)],
  );
  return r.rows[0] ?? null;
}

function iso(d: Date | null): string | undefined {
  return d === null ? undefined : d.toISOString();
}

/** The user object of auth answers and access tokens. */
export function userJson(u: UserRow): Record<string, unknown> {
  const providers = Array.isArray(u.raw_app_meta_data.providers) ? (u.raw_app_meta_data.providers as string[]) : [];
  return {
    id: u.id,
    aud: 'authenticated',
    role: 'authenticated',
    email: u.email,
    email_confirmed_at: iso(u.email_confirmed_at),
    phone: '',
    confirmed_at: iso(u.email_confirmed_at),
    last_sign_in_at: iso(u.last_sign_in_at),
    app_metadata: u.raw_app_meta_data,
    user_metadata: u.raw_user_meta_data,
    identities: providers.map((p) => ({
      identity_id: `${u.id}:${p}`,
      id: u.id,
      user_id: u.id,
      identity_data: { sub: u.id, email: u.email, email_verified: true },
      provider: p,
      email: u.email,
      created_at: u.created_at.toISOString(),
      updated_at: u.updated_at.toISOString(),
      last_sign_in_at: iso(u.last_sign_in_at),
    })),
    created_at: u.created_at.toISOString(),
    updated_at: u.updated_at.toISOString(),
    is_anonymous: false,
  };
}
