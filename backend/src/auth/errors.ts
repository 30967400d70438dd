// Errors of the auth endpoints, in the JSON shape the official client parses:
// with the API-version header present it reads `code` as the error code and `msg` as the text.
import { HttpError } from '../http.ts';

export const AUTH_API_VERSION = '2024-01-01';

export function authError(status: number, errorCode: string, message: string, extra: Record<string, unknown> = {}): HttpError {
  return new HttpError(status, { code: errorCode, error_code: errorCode, msg: message, message, ...extra });
}

export const invalidCredentials = () => authError(400, 'invalid_credentials', 'Invalid login credentials');
export const validationFailed = (message: string) => authError(400, 'validation_failed', message);
export const otpInvalid = () => authError(403, 'otp_expired', 'Token has expired or is invalid');
