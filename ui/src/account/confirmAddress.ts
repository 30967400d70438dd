// The deletion is confirmed by typing the account's own address.

/** True when the typed text is the user's address, blanks around it and letter case aside. */
export function confirmsAddress(typed: string, email: string): boolean {
  const want = email.trim().toLowerCase();
  return want !== '' && typed.trim().toLowerCase() === want;
}
